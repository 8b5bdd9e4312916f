#pragma once
// The listeners of one value that changes now and then, called synchronously
// with the new value, in the order they were added, each until its
// subscription is cancelled.
//
//   ListenerList<bool> _darkListeners;
//   Subscription s = _darkListeners.add([](bool dark) { ... });
//   _darkListeners.notify(true);
//
// A listener may add or cancel listeners, itself included, while it is being
// called: one cancelled during a round is not called later in that round, one
// added during a round hears from the next round on. A subscription may
// outlive its list; cancelling it then does nothing. Main thread only.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/stream.h"

namespace zentik {

template <class T>
class ListenerList {
 public:
  Subscription add(std::function<void(const T&)> onChange) {
    auto listener = std::make_shared<Listener>(Listener{std::make_shared<Subscription::State>(), std::move(onChange)});
    std::weak_ptr<Entries> entries = _entries;
    listener->sub->onCancel = [entries, raw = listener.get()] {
      if (auto all = entries.lock()) std::erase_if(*all, [raw](const auto& l) { return l.get() == raw; });
    };
    _entries->push_back(listener);
    return Subscription(listener->sub);
  }

  void notify(const T& value) {
    const Entries round = *_entries;
    for (const auto& l : round) {
      if (l->sub->active) l->onChange(value);
    }
  }

 private:
  struct Listener {
    std::shared_ptr<Subscription::State> sub;
    std::function<void(const T&)> onChange;
  };
  using Entries = std::vector<std::shared_ptr<Listener>>;
  std::shared_ptr<Entries> _entries = std::make_shared<Entries>();
};

}  // namespace zentik
