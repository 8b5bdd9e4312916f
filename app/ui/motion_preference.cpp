#include "app/ui/motion_preference.h"

#include <algorithm>

namespace zentik {

MotionPreference& MotionPreference::instance() {
  static MotionPreference preference;
  return preference;
}

void MotionPreference::setReduceAnimations(bool reduce) {
  if (_shared->reduce == reduce) return;
  _shared->reduce = reduce;
  // A listener may cancel itself or others while we go: walk a copy.
  const auto listeners = _shared->listeners;
  for (const auto& l : listeners) {
    if (l->sub->active) l->onChange(reduce);
  }
}

Subscription MotionPreference::listen(std::function<void(bool)> onChange) {
  auto listener = std::make_shared<Listener>(Listener{std::make_shared<Subscription::State>(), std::move(onChange)});
  std::weak_ptr<Shared> weak = _shared;
  listener->sub->onCancel = [weak, raw = listener.get()] {
    if (auto shared = weak.lock()) {
      std::erase_if(shared->listeners, [raw](const auto& l) { return l.get() == raw; });
    }
  };
  _shared->listeners.push_back(listener);
  return Subscription(listener->sub);
}

}  // namespace zentik
