#pragma once
// The handle on something that goes on until it is cancelled: a timer, a
// stream's or a list's listener, a listen on a provider.
//
//   Subscription s = stream.listen([](const Frame& f) { ... });
//   s.cancel();  // nothing more arrives, not even what was already on its way
//
// Copies share one state. The side that hands it out keeps the same state,
// checks `active` before each call it makes, and may set `onCancel` to let go
// of its own resources when the holder cancels. Main thread only.

#include <functional>
#include <memory>
#include <utility>

namespace zentik {

class Subscription {
 public:
  struct State {
    bool active = true;
    std::function<void()> onCancel;
  };

  Subscription() = default;
  explicit Subscription(std::shared_ptr<State> state) : _state(std::move(state)) {}

  // Ends it; idempotent. `onCancel` runs once, the first time.
  void cancel() {
    if (!_state || !_state->active) return;
    _state->active = false;
    if (auto release = std::exchange(_state->onCancel, nullptr)) release();
  }
  bool isActive() const { return _state && _state->active; }

 private:
  std::shared_ptr<State> _state;
};

}  // namespace zentik
