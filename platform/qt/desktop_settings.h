#pragma once
// What the desktop says about the look it wants, followed live: whether it
// prefers a dark colour scheme, and whether it asks for fewer animations.
//
//   auto desktop = systemDesktopSettings();
//   desktop->waitForFirstAnswer(150ms);  // the first frame's colours
//   bool dark = desktop->prefersDark();
//   Subscription s = desktop->onPrefersDarkChanged([](bool dark) { ... });
//
// Where each platform keeps it:
//   Linux    the settings portal (org.freedesktop.portal.Settings on the
//            session bus), asked asynchronously (desktop_settings_linux.cpp);
//   Windows  the registry and SystemParametersInfo, read at once
//            (desktop_settings_win.cpp, platform/desktop_appearance.h).
//
// Until the desktop answers, and for good when it has nothing to say, the
// defaults hold: light, animations on. Main thread only. Listeners run only
// when a value really changes.

#include <functional>
#include <memory>

#include "platform/listener_list.h"
#include "platform/scheduler.h"

#ifndef _WIN32
class QDBusConnection;
#endif

namespace zentik {

class DesktopSettings {
 public:
  virtual ~DesktopSettings() = default;
  DesktopSettings(const DesktopSettings&) = delete;
  DesktopSettings& operator=(const DesktopSettings&) = delete;

  bool prefersDark() const { return _prefersDark; }
  bool reduceAnimations() const { return _reduceAnimations; }

  // Whether the desktop's first answer is in, or it is known that none will
  // come. Later answers are changes.
  bool hasAnswered() const { return _answered; }

  // Runs the main thread's event loop until the desktop's first answer is in,
  // for at most `bound` on the main thread's scheduler. Returns hasAnswered().
  // For the start, before anything is shown: what else is queued runs meanwhile.
  bool waitForFirstAnswer(Duration bound);

  // Calls `listener` with the new value after every change, until cancelled.
  Subscription onPrefersDarkChanged(std::function<void(bool)> listener);
  Subscription onReduceAnimationsChanged(std::function<void(bool)> listener);

 protected:
  DesktopSettings() = default;

  void setPrefersDark(bool dark);
  void setReduceAnimations(bool reduce);
  // The first answer is complete (values that came with it set first).
  void setAnswered();

 private:
  bool _prefersDark = false;
  bool _reduceAnimations = false;
  bool _answered = false;
  ListenerList<bool> _darkListeners;
  ListenerList<bool> _motionListeners;
  ListenerList<bool> _answerListeners;
};

// The desktop this program runs on; starts reading at once.
std::unique_ptr<DesktopSettings> systemDesktopSettings();

#ifndef _WIN32
// The settings portal on `bus` (systemDesktopSettings() uses the session
// bus): ReadOne is asked first, and a portal too old for it is asked with
// Read, whose answer is wrapped in one more variant.
//
//   org.freedesktop.appearance  color-scheme       0 no preference, 1 dark, 2 light
//   org.gnome.desktop.interface enable-animations  false: reduce animations
//
// The first answer is in once both reads have been answered or have failed;
// without a bus at all, at once.
std::unique_ptr<DesktopSettings> portalDesktopSettings(const QDBusConnection& bus);
#endif

}  // namespace zentik
