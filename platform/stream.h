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
  explicit Subscription(std::shared_ptr<State> s) : _state(std::move(s)) {}

  void cancel() {
    if (!_state || !_state->active) return;
    _state->active = false;
    if (auto f = std::move(_state->onCancel)) f();
  }
  bool isActive() const { return _state && _state->active; }

 private:
  std::shared_ptr<State> _state;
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
  explicit Stream(std::shared_ptr<Shared> s) : _shared(std::move(s)) {}
  std::shared_ptr<Shared> _shared;
};

template <class T>
class StreamController {
 public:
  StreamController() : _shared(std::make_shared<typename Stream<T>::Shared>()) {}

  Stream<T> stream() const { return Stream<T>(_shared); }

  void add(T value) const {
    if (_shared->closed) return;
    auto v = std::make_shared<const T>(std::move(value));
    for (const auto& l : _shared->listeners) {
      detail::schedule([l, v] {
        if (l->sub->active) l->onData(*v);
      });
    }
  }

  // Closes the stream; the future completes once every listener has been told.
  Future<void> close() const {
    auto& s = *_shared;
    if (s.closed) return s.done.future();
    s.closed = true;
    auto listeners = std::move(s.listeners);
    s.listeners.clear();
    auto shared = _shared;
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

  bool isClosed() const { return _shared->closed; }
  bool hasListener() const { return !_shared->listeners.empty(); }

 private:
  std::shared_ptr<typename Stream<T>::Shared> _shared;
};

template <class T>
Subscription Stream<T>::listen(OnData onData, OnDone onDone) const {
  auto subState = std::make_shared<Subscription::State>();
  if (_shared->closed) {
    // A late listener of a closed stream is told it is done, and nothing else.
    subState->active = false;
    if (onDone) detail::schedule(std::move(onDone));
    return Subscription(subState);
  }
  auto listener = std::make_shared<Listener>(Listener{subState, std::move(onData), std::move(onDone)});
  _shared->listeners.push_back(listener);
  std::weak_ptr<Shared> weak = _shared;
  subState->onCancel = [weak, raw = listener.get()] {
    if (auto s = weak.lock()) {
      std::erase_if(s->listeners, [raw](const auto& l) { return l.get() == raw; });
    }
  };
  return Subscription(subState);
}

}  // namespace zentik
