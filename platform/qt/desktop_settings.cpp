/*
 * Stores the desktop's look and passes real changes to listeners, while a one-time answered flag
 * lets startup block in a nested event loop until the first answer or a time limit.
 */
#include "platform/qt/desktop_settings.h"

#include <QEventLoop>

namespace zentik {

bool DesktopSettings::waitForFirstAnswer(Duration bound) {
  if (_answered) return true;
  QEventLoop loop;
  // Both end the wait from inside the loop: neither can run before exec().
  Subscription answered = _answerListeners.add([&loop](bool) { loop.quit(); });
  Timer limit = Scheduler::current().oneShot(bound, [&loop] { loop.quit(); });
  loop.exec();
  answered.cancel();
  limit.cancel();
  // Either the answer or the timer may have ended the loop, so the flag decides the result.
  return _answered;
}

Subscription DesktopSettings::onPrefersDarkChanged(std::function<void(bool)> listener) {
  return _darkListeners.add(std::move(listener));
}

Subscription DesktopSettings::onReduceAnimationsChanged(std::function<void(bool)> listener) {
  return _motionListeners.add(std::move(listener));
}

void DesktopSettings::setPrefersDark(bool dark) {
  if (dark == _prefersDark) return;
  // Stored before notifying, so a listener that calls prefersDark() sees the new value.
  _prefersDark = dark;
  _darkListeners.notify(dark);
}

void DesktopSettings::setReduceAnimations(bool reduce) {
  if (reduce == _reduceAnimations) return;
  _reduceAnimations = reduce;
  _motionListeners.notify(reduce);
}

void DesktopSettings::setAnswered() {
  if (_answered) return;
  _answered = true;
  _answerListeners.notify(true);
}

}  // namespace zentik
