#pragma once
// Test doubles for the serial boundary: a transport and a port discovery
// whose answers the test decides and which record how they were used.
//
// Operations answer at once (success or failure) or stay pending until the
// test settles them. Whatever is still pending when a fake goes away fails.
// A coroutine that waits on a transport's pending open() or close() usually
// holds that transport, so it never goes away by itself: settle such calls
// before the test ends (FakeTransportFactory::settle), or the waiting
// coroutine and the transport leak.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/discovered_port.h"
#include "core/transport/link_transport.h"
#include "core/transport/usb_device_spec.h"
#include "platform/runtime/future.h"
#include "platform/runtime/stream.h"

namespace zentik::testing {

// How a faked operation answers.
struct FakeAnswer {
  enum class Kind { succeed, fail, pending };
  Kind kind = Kind::succeed;
  std::string message;  // the text of the StateError of a failure

  static FakeAnswer succeed() { return {Kind::succeed, {}}; }
  static FakeAnswer fail(std::string message) { return {Kind::fail, std::move(message)}; }
  static FakeAnswer pending() { return {Kind::pending, {}}; }
};

class FakeTransport : public LinkTransport {
 public:
  explicit FakeTransport(DiscoveredPort port = {}, FakeAnswer open = FakeAnswer::succeed(),
                         FakeAnswer close = FakeAnswer::succeed());
  ~FakeTransport() override;

  // How calls from now on answer.
  void answerOpen(FakeAnswer answer) { _openAnswer = std::move(answer); }
  void answerClose(FakeAnswer answer) { _closeAnswer = std::move(answer); }

  Future<void> open() override;
  Future<void> close() override;
  Stream<Bytes> bytes() const override { return _bytes.stream(); }
  Stream<TransportEvent> events() const override { return _events.stream(); }

  // Settle the calls that are still pending.
  void completeOpen();
  void failOpen(const std::string& message = "open failed");
  void completeClose();
  void failClose(const std::string& message = "close failed");
  bool openPending() const { return !_pendingOpens.empty(); }
  bool closePending() const { return !_pendingCloses.empty(); }

  // Publishes a received chunk.
  void push(Bytes chunk);
  // Publishes a `disconnected` event (by default "<path> is no longer open")
  // and counts as not open. Allowed in any state, so that tests can send
  // repeated or late events.
  void disconnect(std::optional<std::string> message = std::nullopt);

  const DiscoveredPort& port() const { return _port; }
  int openCalls() const { return _openCalls; }
  int closeCalls() const { return _closeCalls; }
  // Opened successfully, and neither closed nor lost since.
  bool isOpen() const { return _open; }
  bool hasListeners() const { return _bytes.hasListener() || _events.hasListener(); }

 private:
  DiscoveredPort _port;
  FakeAnswer _openAnswer;
  FakeAnswer _closeAnswer;
  StreamController<Bytes> _bytes;
  StreamController<TransportEvent> _events;
  std::vector<Completer<void>> _pendingOpens;
  std::vector<Completer<void>> _pendingCloses;
  int _openCalls = 0;
  int _closeCalls = 0;
  bool _open = false;
};

// Makes FakeTransports and keeps every one it made, in order.
class FakeTransportFactory {
 public:
  // How transports made from now on answer open() and close(); an answer
  // for one path wins over the answer for all.
  void answerOpen(FakeAnswer answer) { _openAnswer = std::move(answer); }
  void answerOpen(const std::string& path, FakeAnswer answer) { _openAnswers[path] = std::move(answer); }
  void answerClose(FakeAnswer answer) { _closeAnswer = std::move(answer); }

  std::shared_ptr<FakeTransport> create(const DiscoveredPort& port, UsbDeviceSpec spec);

  const std::vector<std::shared_ptr<FakeTransport>>& created() const { return _created; }
  std::shared_ptr<FakeTransport> last() const { return _created.empty() ? nullptr : _created.back(); }
  // The paths of the transports made, in order.
  std::vector<std::string> paths() const;
  const std::optional<UsbDeviceSpec>& lastSpec() const { return _lastSpec; }

  // Fails every pending open() and completes every pending close() of the
  // transports made, so that nothing is left waiting at the end of a test.
  void settle();

 private:
  FakeAnswer _openAnswer = FakeAnswer::succeed();
  FakeAnswer _closeAnswer = FakeAnswer::succeed();
  std::map<std::string, FakeAnswer> _openAnswers;
  std::vector<std::shared_ptr<FakeTransport>> _created;
  std::optional<UsbDeviceSpec> _lastSpec;
};

// Answers port discoveries; by default with no ports.
class FakeDiscovery {
 public:
  ~FakeDiscovery();

  // Every call from now on finds `ports`.
  void setPorts(std::vector<DiscoveredPort> ports);
  // Every call from now on fails with a StateError.
  void setFailing(std::string message = "enumeration failed");
  // Every call from now on stays pending until settled below.
  void setPending();

  void completePending(const std::vector<DiscoveredPort>& ports);
  void failPending(const std::string& message = "enumeration failed");
  std::size_t pendingCount() const { return _pending.size(); }

  Future<std::vector<DiscoveredPort>> discover(UsbDeviceSpec spec);

  int calls() const { return _calls; }
  const std::optional<UsbDeviceSpec>& lastSpec() const { return _lastSpec; }

 private:
  FakeAnswer _answer = FakeAnswer::succeed();
  std::vector<DiscoveredPort> _ports;
  std::vector<Completer<std::vector<DiscoveredPort>>> _pending;
  int _calls = 0;
  std::optional<UsbDeviceSpec> _lastSpec;
};

// Functions of the shape the connection logic takes for discovery and for
// making transports. They hold the fake weakly: once it is gone, discovery
// fails and no transport is made.
using DiscoverPortsFunction = std::function<Future<std::vector<DiscoveredPort>>(UsbDeviceSpec)>;
using CreateTransportFunction = std::function<std::shared_ptr<LinkTransport>(const DiscoveredPort&, UsbDeviceSpec)>;
DiscoverPortsFunction discoverWith(const std::shared_ptr<FakeDiscovery>& discovery);
CreateTransportFunction createWith(const std::shared_ptr<FakeTransportFactory>& factory);

}  // namespace zentik::testing
