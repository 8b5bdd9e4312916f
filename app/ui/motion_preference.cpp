/*
 * Stores the shared flag before notifying, so a listener that reads it back during the call
 * already sees the new value.
 */
#include "app/ui/motion_preference.h"

namespace zentik {

MotionPreference& MotionPreference::instance() {
  static MotionPreference preference;
  return preference;
}

void MotionPreference::setReduceAnimations(bool reduce) {
  if (_reduce == reduce) return;
  _reduce = reduce;
  _listeners.notify(reduce);
}

Subscription MotionPreference::listen(std::function<void(bool)> onChange) {
  return _listeners.add(std::move(onChange));
}

}  // namespace zentik
