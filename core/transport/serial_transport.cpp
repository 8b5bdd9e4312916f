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

// For exactly as long as the port object lives: lets Worker::kill() end a
// driver wait in progress, and a command sent to the worker wake its read,
// which has no time limit.
class PortHooks {
 public:
  explicit PortHooks(SerialPort& port) {
    Worker::setInterrupt([&port] { port.interrupt(); });
    Worker::setWake([&port] { port.wake(); });
  }
  ~PortHooks() {
    Worker::setWake({});
    Worker::setInterrupt({});
  }
  PortHooks(const PortHooks&) = delete;
  PortHooks& operator=(const PortHooks&) = delete;
};

class PortWorker {
 public:
  PortWorker(SerialPort& port, SendPort replyTo) : _port(port), _replyTo(std::move(replyTo)) {}

  void run() {
    ReceivePort commands;
    commands.listen([this](const Message& m) { _onCommand(m); });
    _replyTo.send(PortOpened{commands.sendPort()});
    _readLoop();
    _release();
    commands.close();
  }

 private:
  bool _keepGoing() const { return _running && !Worker::stopRequested(); }

  void _readLoop() {
    while (_keepGoing()) {
      Worker::runPending();
      if (!_keepGoing()) return;
      Bytes bytes;
      try {
        // Sleeps until bytes come, the line is lost or a command arrives.
        bytes = _port.read(SerialTransport::readMaxBytes, SerialPort::noTimeLimit);
      } catch (const std::exception& e) {
        _reportDisconnect(_port.path() + " read failed: " + e.what());
        return;
      }
      // A close asked for during the read drops what the read brought.
      Worker::runPending();
      if (!_keepGoing()) return;
      if (!bytes.empty()) _replyTo.send(PortChunk{std::move(bytes)});
      // Some drivers report an unplug only to a status query. Asked on every
      // wake rather than on a timer: on Linux a lost line always ends the
      // read (a hang-up wakes poll with POLLHUP), so a silent line that is
      // never asked has not been lost. On Windows the removal fails the
      // pending read (Wine does so when its line hangs up); a driver that
      // kept it pending would be noticed only at the next byte or close.
      if (!_isPortOpen()) {
        _reportDisconnect(_port.path() + " is no longer open");
        return;
      }
    }
  }

  bool _isPortOpen() {
    try {
      return _port.isOpen();
    } catch (const std::exception&) {
      return false;
    }
  }

  void _reportDisconnect(const std::string& message) {
    _running = false;
    if (_disconnectReported) return;
    _disconnectReported = true;
    _replyTo.send(PortDisconnected{message});
  }

  void _onCommand(const Message& m) {
    if (std::any_cast<PortClose>(&m)) _running = false;
  }

  void _release() {
    _port.close();
    if (!_disconnectReported) _replyTo.send(PortClosed{});
  }

  SerialPort& _port;
  SendPort _replyTo;
  bool _running = true;
  bool _disconnectReported = false;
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
  PortHooks hooks(*port);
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
    : path(std::move(path)), _makePort(std::move(makePort)) {}

SerialTransport::~SerialTransport() { _tearDownWorker(); }

Future<void> SerialTransport::open() {
  if (_isOpen) return Future<void>::done();
  // A second open() while one is in flight joins it: one port, one worker.
  // Not one that a close asked for since has doomed: this open comes after
  // that close, so it starts afresh once the close has finished.
  if (_opening.valid() && !_opening.isCompleted() && _openingAfterCloses == _closesAsked) return _opening;
  _openingAfterCloses = _closesAsked;
  _opening = _runOpen(_closesAsked);
  return _opening;
}

Future<void> SerialTransport::_runOpen(std::uint64_t closesBefore) {
  auto self = shared_from_this();
  if (_closing.valid() && !_closing.isCompleted()) co_await _closing;
  // A close asked for after this open wins: once it has completed, nothing
  // asked for before it may bring the port up again.
  if (_closesAsked != closesBefore) throw StateError(path + " was closed while opening");
  // Whatever a lost link left behind (its ended worker, its reply port).
  _tearDownWorker();

  Completer<void> opened;
  _opened = opened;
  _disconnectReported = false;
  _workerEnded = false;
  const std::uint64_t generation = _generation;
  _replies = std::make_unique<ReceivePort>();
  std::weak_ptr<SerialTransport> weak = self;
  _replies->listen([weak, opened, generation](const Message& m) mutable {
    auto transport = weak.lock();
    if (transport && transport->_generation == generation) transport->_onWorkerMessage(m, opened);
  });
  _worker = Worker::spawn(&portWorkerMain, PortWorkerStart{_replies->sendPort(), path, _makePort}, "serial " + path,
                          _replies->sendPort());
  try {
    co_await opened.future();
  } catch (...) {
    // Unless a close already tore this attempt down.
    if (_generation == generation) _tearDownWorker();
    throw;
  }
  // The port came up while a close was already on its way: that close takes
  // it down again, and this open does not count as a success.
  if (_closesAsked != closesBefore) throw StateError(path + " was closed while opening");
}

void SerialTransport::_onWorkerMessage(const Message& message, Completer<void>& opened) {
  if (!message.has_value()) {
    // The exit notice: the worker has ended, after everything it posted.
    _workerEnded = true;
    if (!opened.isCompleted()) {
      opened.completeError(StateError(path + ": the serial worker exited"));
    } else if (_isOpen) {
      // Ended without a loss or a close being reported: still a lost link,
      // or its owner would keep waiting for bytes from a dead port.
      _reportDisconnect(path + ": the serial worker exited");
    }
    _completeClose();
  } else if (const auto* o = std::any_cast<PortOpened>(&message)) {
    _commands = o->commands;
    if (!opened.isCompleted()) {
      // Set here rather than when open() resumes: a loss may be handled first.
      _isOpen = true;
      opened.complete();
    }
  } else if (const auto* c = std::any_cast<PortChunk>(&message)) {
    if (!_bytes.isClosed()) _bytes.add(c->bytes);
  } else if (const auto* f = std::any_cast<PortFailed>(&message)) {
    if (!opened.isCompleted()) {
      opened.completeError(StateError(f->message));
    } else {
      _reportDisconnect(f->message);
    }
  } else if (const auto* d = std::any_cast<PortDisconnected>(&message)) {
    _reportDisconnect(d->message);
  } else if (std::any_cast<PortClosed>(&message)) {
    _completeClose();
  }
}

void SerialTransport::_reportDisconnect(const std::string& message) {
  if (_disconnectReported) return;
  _disconnectReported = true;
  _isOpen = false;
  // A loss that meets a close already asked for is that close, not a loss.
  if (_closing.valid() && !_closing.isCompleted()) return;
  if (!_events.isClosed()) _events.add(TransportEvent{TransportEventKind::disconnected, message});
}

void SerialTransport::_completeClose() {
  if (_closeDone && !_closeDone->isCompleted()) _closeDone->complete();
}

Future<void> SerialTransport::close() {
  ++_closesAsked;
  if (_closing.valid() && !_closing.isCompleted()) return _closing;
  _closing = _runClose();
  return _closing;
}

Future<void> SerialTransport::_runClose() {
  auto self = shared_from_this();
  _isOpen = false;
  // A worker that has already ended has nothing left to confirm.
  if (_commands && !_workerEnded) {
    Completer<void> done;
    _closeDone = done;
    _commands->send(PortClose{});
    // Running out of time is no error: the teardown stops the worker.
    co_await completesWithin(done.future(), closeLimit);
  }
  _tearDownWorker();
}

void SerialTransport::_tearDownWorker() {
  ++_generation;
  if (_replies) {
    _replies->close();  // messages still on their way are dropped
    _replies.reset();
  }
  if (_worker) {
    _worker->kill();  // interrupts a driver wait; never blocks for long
    _worker.reset();
  }
  _commands.reset();
  if (_closeDone) {
    _closeDone->complete();
    _closeDone.reset();
  }
  if (_opened) {
    if (!_opened->isCompleted()) _opened->completeError(StateError(path + " was closed while opening"));
    _opened.reset();
  }
}

std::shared_ptr<LinkTransport> createSerialTransport(const DiscoveredPort& port, UsbDeviceSpec) {
  return SerialTransport::create(port.path);
}

}  // namespace zentik
