#pragma once
// Whether the desktop asks for animations to be reduced.
//
// One process-wide value, false until someone who knows better sets it (the
// desktop settings watcher does, live). Animations read it when they would
// start and listen for changes, so that turning it on mid-animation shows the
// resting picture at once. Main thread only; listeners are called
// synchronously, and only when the value really changes.

#include <functional>

#include "platform/listener_list.h"

namespace zentik {

class MotionPreference {
 public:
  static MotionPreference& instance();

  bool reduceAnimations() const { return _reduce; }
  void setReduceAnimations(bool reduce);

  // Calls `onChange` with the new value after every change, until cancelled.
  Subscription listen(std::function<void(bool)> onChange);

 private:
  bool _reduce = false;
  ListenerList<bool> _listeners;
};

}  // namespace zentik
