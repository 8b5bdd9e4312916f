#pragma once
// Worker threads that share no state with the main thread and talk to it by
// copied messages through ports.
//
// A ReceivePort belongs to the thread that created it: messages sent to its
// SendPort (from any thread) are handed to its listener on that thread, in the
// order each sender sent them. On the main thread delivery goes through the
// scheduler; on a worker thread it happens when the worker calls
// Worker::runPending().
//
// When a worker's entry function returns, the runtime sends its exit notice
// (an empty Message) to the exit port given at spawn, after everything the
// worker itself sent there. Worker::kill() stops a worker at once: it runs the
// interrupt hook that the worker installed (to unblock a driver call) and
// waits a short, bounded time for the thread to end. A thread that is still
// stuck after that (a driver call that ignores the interrupt) is handed to a
// reaper that joins it whenever it ends, so the caller, usually the main
// thread, never blocks on a driver; no thread is left behind unjoined.

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zentik {

using Message = std::any;

namespace detail {
struct PortState;
}

class SendPort {
 public:
  SendPort() = default;
  explicit SendPort(std::shared_ptr<detail::PortState> s) : _state(std::move(s)) {}
  // Copies the message to the port's thread. Dropped when the port is closed.
  void send(Message message) const;
  bool valid() const { return _state != nullptr; }
  bool operator==(const SendPort& o) const { return _state == o._state; }

 private:
  std::shared_ptr<detail::PortState> _state;
};

class ReceivePort {
 public:
  ReceivePort();
  ~ReceivePort();
  ReceivePort(const ReceivePort&) = delete;
  ReceivePort& operator=(const ReceivePort&) = delete;

  SendPort sendPort() const { return SendPort(_state); }
  // One listener per port. Messages that arrived before it was set are kept.
  void listen(std::function<void(const Message&)> handler);
  // Messages still on their way, and later ones, are dropped.
  void close();
  bool isClosed() const;

 private:
  std::shared_ptr<detail::PortState> _state;
};

class Worker {
 public:
  using Entry = std::function<void(const Message& start)>;

  static std::unique_ptr<Worker> spawn(Entry entry, Message start, std::string debugName,
                                       std::optional<SendPort> onExit = std::nullopt);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // How long kill() waits for the thread to end before handing it to the
  // reaper. An interrupted worker normally ends well within it.
  static constexpr std::chrono::milliseconds killWait{100};

  // Stops the worker: interrupts it, then joins its thread if it ends within
  // killWait, and otherwise leaves the join to the reaper. Returns within
  // about killWait whatever the worker does.
  void kill();
  bool hasEnded() const { return _ended->load(); }
  const std::string& debugName() const { return _name; }

  // --- for code running on a worker thread --------------------------------
  // Handles the messages that have arrived at this worker's receive ports.
  static void runPending();
  // Whether kill() was called for the calling worker.
  static bool stopRequested();
  // Installs (or, with an empty function, removes) the hook that kill() runs
  // from another thread to unblock the worker. If kill() was already called,
  // the hook runs at once, on the calling thread.
  static void setInterrupt(std::function<void()> hook);
  // Installs (or removes) the hook run on the sending thread each time a
  // message arrives at one of the calling worker's ports, so that a worker
  // asleep in a driver call with no time limit wakes to handle it. If
  // messages are already waiting, the hook runs at once.
  static void setWake(std::function<void()> hook);

  struct Control;

 private:
  Worker() = default;
  std::string _name;
  std::shared_ptr<Control> _control;
  std::shared_ptr<std::atomic<bool>> _ended;
  std::thread _thread;
};

}  // namespace zentik
