#pragma once
// The listeners of something that changes now and then, each until its
// subscription is cancelled, told in the order they were added.
//
//   ListenerList<bool> _darkListeners;
//   Subscription s = _darkListeners.add([](bool dark) { ... });
//   _darkListeners.notify(true);
//
// notify() calls them at once. notifyLater() hands each call to `defer`
// (the main thread's queue, for a stream's asynchronous delivery) and skips a
// listener whose subscription has been cancelled by the time its call runs.
// endLater() is a last notifyLater(): each subscription ends as its listener
// is told, and the list is empty from then on.
//
// A listener may add or cancel listeners, itself included, while it is being
// called: one cancelled during a round is not called later in that round, one
// added during a round hears from the next round on. A subscription may
// outlive its list; cancelling it then does nothing. Main thread only.

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/runtime/subscription.h"

namespace zentik {

template <class... Args>
class ListenerList {
 public:
  using Callback = std::function<void(const Args&...)>;

  Subscription add(Callback onChange) {
    auto listener = std::make_shared<Listener>(Listener{std::make_shared<Subscription::State>(), std::move(onChange)});
    std::weak_ptr<Entries> entries = _entries;
    listener->sub->onCancel = [entries, raw = listener.get()] {
      if (auto all = entries.lock()) std::erase_if(*all, [raw](const auto& l) { return l.get() == raw; });
    };
    _entries->push_back(listener);
    return Subscription(listener->sub);
  }

  void notify(const Args&... values) const {
    const Entries round = *_entries;
    for (const auto& l : round) {
      if (l->sub->active) l->onChange(values...);
    }
  }

  template <class Defer>
  void notifyLater(const Defer& defer, Args... values) const {
    deliverLater(*_entries, defer, false, std::move(values)...);
  }

  template <class Defer>
  void endLater(const Defer& defer, Args... values) {
    const Entries round = std::exchange(*_entries, {});
    deliverLater(round, defer, true, std::move(values)...);
  }

  // Drops every listener without telling it; their subscriptions stay as
  // they are, and cancelling them does nothing.
  void clear() { _entries->clear(); }
  bool empty() const { return _entries->empty(); }

 private:
  struct Listener {
    std::shared_ptr<Subscription::State> sub;
    Callback onChange;
  };
  using Entries = std::vector<std::shared_ptr<Listener>>;

  template <class Defer>
  static void deliverLater(const Entries& round, const Defer& defer, bool last, Args... values) {
    // One copy of the values, shared by every listener's call.
    auto held = std::make_shared<const std::tuple<Args...>>(std::move(values)...);
    for (const auto& l : round) {
      defer([l, held, last] {
        if (!l->sub->active) return;
        if (last) l->sub->active = false;
        std::apply(l->onChange, *held);
      });
    }
  }

  std::shared_ptr<Entries> _entries = std::make_shared<Entries>();
};

}  // namespace zentik
