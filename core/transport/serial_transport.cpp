#include "core/transport/serial_transport.h"

#include <exception>
#include <utility>

#include "core/transport/serial_platform.h"

namespace zentik {

namespace {

// --- messages between the main thread and the port worker -------------------
// Plain records, copied when posted.

struct PortWorkerStart {
  SendPort replyTo;
  std::string path;
  SerialPortFactory makePort;
};

struct PortOpened {
  SendPort commands;  // where the worker takes its commands
};
struct PortChunk {
  Bytes bytes;  // never empty
};
struct PortFailed {
  std::string message;
};
struct PortDisconnected {
  std::string message;
};
struct PortClosed {};

struct PortCommand {};
struct PortClose : PortCommand {};

// --- the worker side -------------------------------------------------------

// Lets Worker::kill() end a driver wait in progress, for exactly as long as
// the port object lives.
class InterruptHook {
 public:
  explicit InterruptHook(SerialPort& port) {
    Worker::setInterrupt([&port] { port.interrupt(); });
  }
  ~InterruptHook() { Worker::setInterrupt({}); }
  InterruptHook(const InterruptHook&) = delete;
  InterruptHook& operator=(const InterruptHook&) = delete;
};

class PortWorker {
 public:
  PortWorker(SerialPort& port, SendPort replyTo) : port_(port), replyTo_(std::move(replyTo)) {}

  void run() {
    ReceivePort commands;
    commands.listen([this](const Message& m) { onCommand(m); });
    replyTo_.send(PortOpened{commands.sendPort()});
    readLoop();
    release();
    commands.close();
  }

 private:
  bool keepGoing() const { return running_ && !Worker::stopRequested(); }

  void readLoop() {
    while (keepGoing()) {
      Worker::runPending();
      if (!keepGoing()) return;
      Bytes bytes;
      try {
        bytes = port_.read(SerialTransport::readMaxBytes, SerialTransport::readWindow);
      } catch (const std::exception& e) {
        reportDisconnect(port_.path() + " read failed: " + e.what());
        return;
      }
      // A close asked for during the read drops what the read brought.
      Worker::runPending();
      if (!keepGoing()) return;
      if (!bytes.empty()) replyTo_.send(PortChunk{std::move(bytes)});
      if (!isPortOpen()) {
        reportDisconnect(port_.path() + " is no longer open");
        return;
      }
    }
  }

  bool isPortOpen() {
    try {
      return port_.isOpen();
    } catch (const std::exception&) {
      return false;
    }
  }

  void reportDisconnect(const std::string& message) {
    running_ = false;
    if (disconnectReported_) return;
    disconnectReported_ = true;
    replyTo_.send(PortDisconnected{message});
  }

  void onCommand(const Message& m) {
    if (std::any_cast<PortClose>(&m)) running_ = false;
  }

  void release() {
    port_.close();
    if (!disconnectReported_) replyTo_.send(PortClosed{});
  }

  SerialPort& port_;
  SendPort replyTo_;
  bool running_ = true;
  bool disconnectReported_ = false;
};

void portWorkerMain(const Message& message) {
  const auto start = std::any_cast<PortWorkerStart>(message);
  auto failed = [&](const std::exception& e) {
    start.replyTo.send(PortFailed{"cannot open " + start.path + ": " + e.what()});
  };
  std::unique_ptr<SerialPort> port;
  try {
    port = start.makePort(start.path);
  } catch (const std::exception& e) {
    return failed(e);
  }
  InterruptHook hook(*port);
  // A kill that came before the hook was in place has nothing to interrupt.
  if (Worker::stopRequested()) return;
  try {
    port->open();
  } catch (const std::exception& e) {
    return failed(e);
  }
  if (Worker::stopRequested()) return port->close();
  try {
    configureHubLine(*port);
  } catch (const std::exception&) {
    // The worker simply ends; its owner's open() fails on the exit notice.
    return port->close();
  }
  PortWorker(*port, start.replyTo).run();
}

}  // namespace

void configureHubLine(SerialPort& port) {
  port.setBaudRate(115200);
  port.setDataBits(8);
  port.setParity(SerialParity::none);
  port.setStopBits(SerialStopBits::one);
  port.setDtr(true);
  port.setRts(true);
}

// --- the main-thread side ----------------------------------------------------

std::shared_ptr<SerialTransport> SerialTransport::create(std::string path, SerialPortFactory makePort) {
  return std::make_shared<SerialTransport>(Passkey{}, std::move(path), std::move(makePort));
}

SerialTransport::SerialTransport(Passkey, std::string path, SerialPortFactory makePort)
    : path(std::move(path)), makePort_(std::move(makePort)) {}

SerialTransport::~SerialTransport() { tearDownWorker(); }

Future<void> SerialTransport::open() {
  if (isOpen_) return Future<void>::done();
  // A second open() while one is in flight joins it: one port, one worker.
  if (opening_.valid() && !opening_.isCompleted()) return opening_;
  opening_ = runOpen();
  return opening_;
}

Future<void> SerialTransport::runOpen() {
  auto self = shared_from_this();
  if (closing_.valid() && !closing_.isCompleted()) co_await closing_;
  // Whatever a lost link left behind (its ended worker, its reply port).
  tearDownWorker();

  Completer<void> opened;
  opened_ = opened;
  disconnectReported_ = false;
  workerEnded_ = false;
  const std::uint64_t generation = generation_;
  replies_ = std::make_unique<ReceivePort>();
  std::weak_ptr<SerialTransport> weak = self;
  replies_->listen([weak, opened, generation](const Message& m) mutable {
    auto transport = weak.lock();
    if (transport && transport->generation_ == generation) transport->onWorkerMessage(m, opened);
  });
  worker_ = Worker::spawn(&portWorkerMain, PortWorkerStart{replies_->sendPort(), path, makePort_}, "serial " + path,
                          replies_->sendPort());
  try {
    co_await opened.future();
  } catch (...) {
    // Unless a close already tore this attempt down.
    if (generation_ == generation) tearDownWorker();
    throw;
  }
}

void SerialTransport::onWorkerMessage(const Message& message, Completer<void>& opened) {
  if (!message.has_value()) {
    // The exit notice: the worker has ended, after everything it posted.
    workerEnded_ = true;
    if (!opened.isCompleted()) {
      opened.completeError(StateError(path + ": the serial worker exited"));
    } else if (isOpen_) {
      // Ended without a loss or a close being reported: still a lost link,
      // or its owner would keep waiting for bytes from a dead port.
      reportDisconnect(path + ": the serial worker exited");
    }
    completeClose();
  } else if (const auto* o = std::any_cast<PortOpened>(&message)) {
    commands_ = o->commands;
    if (!opened.isCompleted()) {
      // Set here rather than when open() resumes: a loss may be handled first.
      isOpen_ = true;
      opened.complete();
    }
  } else if (const auto* c = std::any_cast<PortChunk>(&message)) {
    if (!bytes_.isClosed()) bytes_.add(c->bytes);
  } else if (const auto* f = std::any_cast<PortFailed>(&message)) {
    if (!opened.isCompleted()) {
      opened.completeError(StateError(f->message));
    } else {
      reportDisconnect(f->message);
    }
  } else if (const auto* d = std::any_cast<PortDisconnected>(&message)) {
    reportDisconnect(d->message);
  } else if (std::any_cast<PortClosed>(&message)) {
    completeClose();
  }
}

void SerialTransport::reportDisconnect(const std::string& message) {
  if (disconnectReported_) return;
  disconnectReported_ = true;
  isOpen_ = false;
  // A loss that meets a close already asked for is that close, not a loss.
  if (closing_.valid() && !closing_.isCompleted()) return;
  if (!events_.isClosed()) events_.add(TransportEvent{TransportEventKind::disconnected, message});
}

void SerialTransport::completeClose() {
  if (closeDone_ && !closeDone_->isCompleted()) closeDone_->complete();
}

Future<void> SerialTransport::close() {
  if (closing_.valid() && !closing_.isCompleted()) return closing_;
  closing_ = runClose();
  return closing_;
}

Future<void> SerialTransport::runClose() {
  auto self = shared_from_this();
  isOpen_ = false;
  // A worker that has already ended has nothing left to confirm.
  if (commands_ && !workerEnded_) {
    Completer<void> done;
    closeDone_ = done;
    commands_->send(PortClose{});
    // Running out of time is no error: the teardown stops the worker.
    co_await completesWithin(done.future(), closeLimit);
  }
  tearDownWorker();
}

void SerialTransport::tearDownWorker() {
  ++generation_;
  if (replies_) {
    replies_->close();  // messages still on their way are dropped
    replies_.reset();
  }
  if (worker_) {
    worker_->kill();  // interrupts a driver wait, then joins
    worker_.reset();
  }
  commands_.reset();
  if (closeDone_) {
    closeDone_->complete();
    closeDone_.reset();
  }
  if (opened_) {
    if (!opened_->isCompleted()) opened_->completeError(StateError(path + " was closed while opening"));
    opened_.reset();
  }
}

std::shared_ptr<LinkTransport> createSerialTransport(const DiscoveredPort& port, UsbDeviceSpec) {
  return SerialTransport::create(port.path);
}

}  // namespace zentik
