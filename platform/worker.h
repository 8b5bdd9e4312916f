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
// interrupt hook that the worker installed (to unblock a driver call), and
// waits for the thread to end; no thread is left behind.

#include <any>
#include <atomic>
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
  explicit SendPort(std::shared_ptr<detail::PortState> s) : state_(std::move(s)) {}
  // Copies the message to the port's thread. Dropped when the port is closed.
  void send(Message message) const;
  bool valid() const { return state_ != nullptr; }
  bool operator==(const SendPort& o) const { return state_ == o.state_; }

 private:
  std::shared_ptr<detail::PortState> state_;
};

class ReceivePort {
 public:
  ReceivePort();
  ~ReceivePort();
  ReceivePort(const ReceivePort&) = delete;
  ReceivePort& operator=(const ReceivePort&) = delete;

  SendPort sendPort() const { return SendPort(state_); }
  // One listener per port. Messages that arrived before it was set are kept.
  void listen(std::function<void(const Message&)> handler);
  // Messages still on their way, and later ones, are dropped.
  void close();
  bool isClosed() const;

 private:
  std::shared_ptr<detail::PortState> state_;
};

class Worker {
 public:
  using Entry = std::function<void(const Message& start)>;

  static std::unique_ptr<Worker> spawn(Entry entry, Message start, std::string debugName,
                                       std::optional<SendPort> onExit = std::nullopt);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Stops the worker at once and waits for its thread to end.
  void kill();
  bool hasEnded() const { return ended_->load(); }
  const std::string& debugName() const { return name_; }

  // --- for code running on a worker thread --------------------------------
  // Handles the messages that have arrived at this worker's receive ports.
  static void runPending();
  // Whether kill() was called for the calling worker.
  static bool stopRequested();
  // Installs (or, with an empty function, removes) the hook that kill() runs
  // from another thread to unblock the worker. If kill() was already called,
  // the hook runs at once, on the calling thread.
  static void setInterrupt(std::function<void()> hook);

  struct Control;

 private:
  Worker() = default;
  std::string name_;
  std::shared_ptr<Control> control_;
  std::shared_ptr<std::atomic<bool>> ended_;
  std::thread thread_;
};

}  // namespace zentik
