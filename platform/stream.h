#pragma once
// Broadcast streams with asynchronous delivery, for the main thread.
//
// A value added while one event is being handled reaches the listeners after
// that handling returns, in the order added. A listener sees only the values
// added after it subscribed; a cancelled subscription receives nothing more,
// not even values that were already on their way. After close() further adds
// are dropped and every listener's onDone runs after the values before it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/future.h"

namespace zentik {

class Subscription {
 public:
  struct State {
    bool active = true;
    std::function<void()> onCancel;
  };

  Subscription() = default;
  explicit Subscription(std::shared_ptr<State> s) : state_(std::move(s)) {}

  void cancel() {
    if (!state_ || !state_->active) return;
    state_->active = false;
    if (auto f = std::move(state_->onCancel)) f();
  }
  bool isActive() const { return state_ && state_->active; }

 private:
  std::shared_ptr<State> state_;
};

template <class T>
class StreamController;

template <class T>
class Stream {
 public:
  using OnData = std::function<void(const T&)>;
  using OnDone = std::function<void()>;

  Subscription listen(OnData onData, OnDone onDone = {}) const;

 private:
  friend class StreamController<T>;
  struct Listener {
    std::shared_ptr<Subscription::State> sub;
    OnData onData;
    OnDone onDone;
  };
  struct Shared {
    std::vector<std::shared_ptr<Listener>> listeners;
    bool closed = false;
    Completer<void> done;
  };
  explicit Stream(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
  std::shared_ptr<Shared> shared_;
};

template <class T>
class StreamController {
 public:
  StreamController() : shared_(std::make_shared<typename Stream<T>::Shared>()) {}

  Stream<T> stream() const { return Stream<T>(shared_); }

  void add(T value) const {
    if (shared_->closed) return;
    auto v = std::make_shared<const T>(std::move(value));
    for (const auto& l : shared_->listeners) {
      detail::schedule([l, v] {
        if (l->sub->active) l->onData(*v);
      });
    }
  }

  // Closes the stream; the future completes once every listener has been told.
  Future<void> close() const {
    auto& s = *shared_;
    if (s.closed) return s.done.future();
    s.closed = true;
    auto listeners = std::move(s.listeners);
    s.listeners.clear();
    auto shared = shared_;
    detail::schedule([listeners, shared] {
      for (const auto& l : listeners) {
        if (l->sub->active) {
          l->sub->active = false;
          if (l->onDone) l->onDone();
        }
      }
      shared->done.complete();
    });
    return s.done.future();
  }

  bool isClosed() const { return shared_->closed; }
  bool hasListener() const { return !shared_->listeners.empty(); }

 private:
  std::shared_ptr<typename Stream<T>::Shared> shared_;
};

template <class T>
Subscription Stream<T>::listen(OnData onData, OnDone onDone) const {
  auto subState = std::make_shared<Subscription::State>();
  if (shared_->closed) {
    // A late listener of a closed stream is told it is done, and nothing else.
    subState->active = false;
    if (onDone) detail::schedule(std::move(onDone));
    return Subscription(subState);
  }
  auto listener = std::make_shared<Listener>(Listener{subState, std::move(onData), std::move(onDone)});
  shared_->listeners.push_back(listener);
  std::weak_ptr<Shared> weak = shared_;
  subState->onCancel = [weak, raw = listener.get()] {
    if (auto s = weak.lock()) {
      std::erase_if(s->listeners, [raw](const auto& l) { return l.get() == raw; });
    }
  };
  return Subscription(subState);
}

}  // namespace zentik
