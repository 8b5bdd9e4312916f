#pragma once
// Futures for the main thread, usable as C++20 coroutines:
//
//   Future<int> answer() { co_await somethingElse(); co_return 42; }
//
// A coroutine returning Future<T> starts at once and runs until its first
// co_await. Awaiting always resumes through the main thread's scheduler, so a
// continuation never runs inside the code that completed the future. Errors
// travel as exceptions: a failed future rethrows when awaited.
//
// A coroutine whose resumption was queued but never run (the scheduler was
// torn down) is destroyed with its locals instead of leaking, and its future
// fails, which ends whatever awaited it the same way. A coroutine that awaits
// a future which never completes stays suspended for good (the frame and the
// future's state hold each other), so every Completer must be completed or
// failed on every path.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/runtime/scheduler.h"
#include "platform/runtime/state_error.h"

namespace zentik {

template <class T>
class Future;

namespace detail {

// Owns a suspended coroutine until it is resumed; destroys it otherwise.
class Resumption {
 public:
  explicit Resumption(std::coroutine_handle<> h) : _h(h) {}
  ~Resumption() {
    if (_h) _h.destroy();
  }
  Resumption(const Resumption&) = delete;
  Resumption& operator=(const Resumption&) = delete;
  void resume() {
    auto h = std::exchange(_h, nullptr);
    if (h) h.resume();
  }

 private:
  std::coroutine_handle<> _h;
};

// Hands a continuation to the main thread's scheduler; if there is none (the
// program is shutting down) the continuation is dropped.
inline void schedule(std::function<void()> fn) {
  if (auto* s = Scheduler::currentOrNull()) s->post(std::move(fn));
}

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct FutureState {
  std::optional<Stored<T>> value;
  std::exception_ptr error;
  std::vector<std::function<void()>> callbacks;

  bool done() const { return value.has_value() || error != nullptr; }

  void fire() {
    auto cbs = std::move(callbacks);
    callbacks.clear();
    for (auto& cb : cbs) schedule(std::move(cb));
  }
  void setValue(Stored<T> v) {
    if (done()) return;
    value.emplace(std::move(v));
    fire();
  }
  void setError(std::exception_ptr e) {
    if (done()) return;
    error = std::move(e);
    fire();
  }
};

template <class T>
struct PromiseBase {
  PromiseBase() = default;
  PromiseBase(const PromiseBase&) = delete;
  PromiseBase& operator=(const PromiseBase&) = delete;
  // A frame destroyed before it finished (its queued resumption was dropped
  // with the scheduler) fails its future, so that a coroutine awaiting it is
  // resumed with the error or, with no scheduler left, destroyed in turn,
  // rather than the two frames holding each other for good.
  ~PromiseBase() {
    if (!state->done()) state->setError(std::make_exception_ptr(StateError("abandoned before it finished")));
  }

  std::shared_ptr<FutureState<T>> state = std::make_shared<FutureState<T>>();
  Future<T> get_return_object();
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->setError(std::current_exception()); }
};

template <class T>
struct Promise : PromiseBase<T> {
  template <class U = T>
  void return_value(U&& v) {
    this->state->setValue(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  void return_void() { this->state->setValue(std::monostate{}); }
};

}  // namespace detail

template <class T = void>
class Future {
 public:
  using promise_type = detail::Promise<T>;
  using State = detail::FutureState<T>;

  Future() = default;
  explicit Future(std::shared_ptr<State> state) : _state(std::move(state)) {}

  static Future value(detail::Stored<T> v = {}) requires(!std::is_void_v<T>) {
    auto s = std::make_shared<State>();
    s->setValue(std::move(v));
    return Future(s);
  }
  static Future done() requires std::is_void_v<T> {
    auto s = std::make_shared<State>();
    s->setValue(std::monostate{});
    return Future(s);
  }
  static Future failed(std::exception_ptr e) {
    auto s = std::make_shared<State>();
    s->setError(std::move(e));
    return Future(s);
  }

  bool valid() const { return _state != nullptr; }
  bool isCompleted() const { return _state && _state->done(); }
  bool hasError() const { return _state && _state->error; }
  std::exception_ptr error() const { return _state ? _state->error : nullptr; }

  // The result of a completed future; rethrows its error.
  decltype(auto) get() const {
    if (!isCompleted()) throw std::logic_error("future is not completed");
    if (_state->error) std::rethrow_exception(_state->error);
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return static_cast<const T&>(*_state->value);
    }
  }

  // Calls `fn` on the main thread once the future has completed (at once
  // through the scheduler when it already has).
  void whenComplete(std::function<void()> fn) const {
    if (_state->done()) {
      detail::schedule(std::move(fn));
    } else {
      _state->callbacks.push_back(std::move(fn));
    }
  }

  // co_await support.
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      auto r = std::make_shared<detail::Resumption>(h);
      auto resume = [r] { r->resume(); };
      if (state->done()) {
        detail::schedule(std::move(resume));
      } else {
        state->callbacks.push_back(std::move(resume));
      }
    }
    decltype(auto) await_resume() const {
      if (state->error) std::rethrow_exception(state->error);
      if constexpr (std::is_void_v<T>) {
        return;
      } else {
        return T(*state->value);
      }
    }
  };
  Awaiter operator co_await() const { return Awaiter{_state}; }

 private:
  std::shared_ptr<State> _state;
};

namespace detail {
template <class T>
Future<T> PromiseBase<T>::get_return_object() {
  return Future<T>(state);
}
}  // namespace detail

// The producer side of a future.
template <class T = void>
class Completer {
 public:
  Completer() : _state(std::make_shared<typename Future<T>::State>()) {}

  Future<T> future() const { return Future<T>(_state); }
  bool isCompleted() const { return _state->done(); }

  template <class U = T>
  void complete(U&& v) requires(!std::is_void_v<T>) {
    _state->setValue(std::forward<U>(v));
  }
  void complete() requires std::is_void_v<T> { _state->setValue(std::monostate{}); }
  void completeError(std::exception_ptr e) { _state->setError(std::move(e)); }
  template <class E>
  void completeError(E e) {
    _state->setError(std::make_exception_ptr(std::move(e)));
  }

 private:
  std::shared_ptr<typename Future<T>::State> _state;
};

// Waits for `f` for at most `limit`: yields true when it completed (with a
// value or an error), false when the time ran out first.
inline Future<bool> completesWithin(Future<void> f, Duration limit) {
  Completer<bool> result;
  auto timer = std::make_shared<Timer>(Scheduler::current().oneShot(limit, [result]() mutable {
    if (!result.isCompleted()) result.complete(false);
  }));
  f.whenComplete([result, timer]() mutable {
    timer->cancel();
    if (!result.isCompleted()) result.complete(true);
  });
  return result.future();
}

// Starts a coroutine and lets it run on its own; its result is not wanted.
template <class T>
inline void unawaited(const Future<T>&) {}

}  // namespace zentik
