#pragma once
// The serial LinkTransport: each successful open() runs the port on a worker
// thread of its own, which opens the port, sets the line up (115200 8N1, DTR
// and RTS raised), reads it and reports back by message. Its reads have no
// time limit: the worker sleeps until bytes come, the line is lost or a
// message from this object wakes it, so a silent Hub costs no wake-up. This object, on the main thread, turns those messages into the
// bytes and events streams and into the completion of open() and close().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/transport/link_transport.h"
#include "core/transport/serial_port.h"
#include "platform/runtime/future.h"
#include "platform/runtime/stream.h"
#include "platform/runtime/worker.h"

namespace zentik {

// The Hub's line, set right after the port opens and in this order: 115200
// baud, 8 data bits, no parity, one stop bit, DTR raised, RTS raised. No
// handshaking; the system never writes to the port.
void configureHubLine(SerialPort& port);

class SerialTransport final : public LinkTransport, public std::enable_shared_from_this<SerialTransport> {
  struct Passkey {};

 public:
  // Made only through create(): its asynchronous steps keep it alive while
  // they run, so an owner may drop it while a close is in flight.
  static std::shared_ptr<SerialTransport> create(std::string path, SerialPortFactory makePort = makeSerialPort);
  SerialTransport(Passkey, std::string path, SerialPortFactory makePort);
  ~SerialTransport() override;

  const std::string path;

  // How long close() waits for the worker to confirm before stopping it.
  static constexpr Duration closeLimit = std::chrono::seconds(2);
  // The most the worker takes in one read.
  static constexpr std::size_t readMaxBytes = 4096;

  Future<void> open() override;
  Future<void> close() override;
  Stream<Bytes> bytes() const override { return _bytes.stream(); }
  Stream<TransportEvent> events() const override { return _events.stream(); }

 private:
  Future<void> _runOpen(std::uint64_t closesBefore);
  Future<void> _runClose();
  void _onWorkerMessage(const Message& message, Completer<void>& opened);
  void _reportDisconnect(const std::string& message);
  void _completeClose();
  void _tearDownWorker();

  SerialPortFactory _makePort;
  StreamController<Bytes> _bytes;
  StreamController<TransportEvent> _events;

  std::unique_ptr<Worker> _worker;
  std::unique_ptr<ReceivePort> _replies;
  std::optional<SendPort> _commands;
  bool _isOpen = false;
  bool _disconnectReported = false;
  bool _workerEnded = false;
  std::optional<Completer<void>> _closeDone;
  // The completion of the open in flight, so that a teardown can fail it.
  std::optional<Completer<void>> _opened;
  // Which worker the current listener belongs to; a teardown moves it on.
  std::uint64_t _generation = 0;
  // How many times close() was called: an open asked for before a close
  // must not bring the port up after it.
  std::uint64_t _closesAsked = 0;
  // How many closes had been asked for when the open in flight was.
  std::uint64_t _openingAfterCloses = 0;
  Future<void> _opening;
  Future<void> _closing;
};

}  // namespace zentik
