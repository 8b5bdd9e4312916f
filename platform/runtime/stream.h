#pragma once
// Broadcast streams with asynchronous delivery, for the main thread.
//
// A value added while one event is being handled reaches the listeners after
// that handling returns, in the order added. A listener sees only the values
// added after it subscribed; a cancelled subscription receives nothing more,
// not even values that were already on their way. After close() further adds
// are dropped and every listener's onDone runs after the values before it.
//
// A relay (a listener of one stream that hands the value on to its own)
// uses relay() instead of add(): the value goes to its listeners at once,
// since the relay's call is already a turn of the main loop of its own, so
// a value crosses a chain of streams with one queued hop instead of one per
// stream. Values added earlier and still on their way keep their place:
// then relay() queues behind them as add() does; so do values still on
// their way on the other streams named (whose news must come first, as a
// new port's state before its bytes).

#include <functional>
#include <memory>
#include <optional>

#include "platform/runtime/future.h"
#include "platform/runtime/listener_list.h"

namespace zentik {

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
  struct Shared {
    // A value, or nothing for the end of the stream.
    ListenerList<std::optional<T>> listeners;
    bool closed = false;
    // Deliveries added and not yet made.
    std::size_t queued = 0;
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
    _shared->listeners.notifyLater(
        [shared = _shared](std::function<void()> deliver) {
          ++shared->queued;
          detail::schedule([shared, deliver = std::move(deliver)] {
            --shared->queued;
            deliver();
          });
        },
        std::optional<T>(std::move(value)));
  }

  // Only from a listener of another stream (see above).
  template <class... Earlier>
  void relay(T value, const Earlier&... earlier) const {
    if (_shared->closed) return;
    if (hasQueued() || (earlier.hasQueued() || ...)) return add(std::move(value));
    _shared->listeners.notify(std::optional<T>(std::move(value)));
  }

  // Whether a value added is still on its way.
  bool hasQueued() const { return _shared->queued > 0; }

  // Closes the stream; the future completes once every listener has been told.
  Future<void> close() const {
    auto& s = *_shared;
    if (s.closed) return s.done.future();
    s.closed = true;
    s.listeners.endLater(detail::schedule, std::nullopt);
    detail::schedule([shared = _shared] { shared->done.complete(); });
    return s.done.future();
  }

  bool isClosed() const { return _shared->closed; }
  bool hasListener() const { return !_shared->listeners.empty(); }

 private:
  std::shared_ptr<typename Stream<T>::Shared> _shared;
};

template <class T>
Subscription Stream<T>::listen(OnData onData, OnDone onDone) const {
  if (_shared->closed) {
    // A late listener of a closed stream is told it is done, and nothing else.
    if (onDone) detail::schedule(std::move(onDone));
    auto ended = std::make_shared<Subscription::State>();
    ended->active = false;
    return Subscription(ended);
  }
  return _shared->listeners.add(
      [onData = std::move(onData), onDone = std::move(onDone)](const std::optional<T>& value) {
        if (value) {
          onData(*value);
        } else if (onDone) {
          onDone();
        }
      });
}

}  // namespace zentik
