#pragma once
// Finds the Hub among the serial ports, opens it and keeps the link alive
// without any action from the user. It does not decode bytes: whether the
// device really is a Hub is decided by its listener, which calls
// confirmIdentity() or rejectIdentity().

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/transport/discovered_port.h"
#include "core/transport/link_transport.h"
#include "core/transport/serial_platform.h"
#include "core/transport/usb_device_spec.h"
#include "platform/runtime/future.h"
#include "platform/runtime/scheduler.h"
#include "platform/runtime/stream.h"

namespace zentik {

// In this order; the order matters to the scoreboard.
enum class AutoConnectPhase { searching, identifying, connected };

struct AutoConnectState {
  AutoConnectPhase phase = AutoConnectPhase::searching;
  // The open port; present exactly while identifying or connected.
  std::optional<DiscoveredPort> port;
  // Ports whose device was rejected and that are still plugged in, in the
  // order they were added (a set: no port twice).
  std::vector<DiscoveredPort> ignored;
};

std::string toString(AutoConnectPhase phase);         // "AutoConnectPhase.searching"
std::string toString(const AutoConnectState& state);  // "AutoConnectState(<phase>, <port|null>, ignored {a, b})"
inline std::ostream& operator<<(std::ostream& os, AutoConnectPhase p) { return os << toString(p); }
inline std::ostream& operator<<(std::ostream& os, const AutoConnectState& s) { return os << toString(s); }

// Create with std::make_shared: its asynchronous steps keep it alive.
class SerialAutoConnector : public std::enable_shared_from_this<SerialAutoConnector> {
 public:
  using DiscoverPorts = std::function<Future<std::vector<DiscoveredPort>>(UsbDeviceSpec)>;
  using CreateTransport = std::function<std::shared_ptr<LinkTransport>(const DiscoveredPort&, UsbDeviceSpec)>;

  explicit SerialAutoConnector(std::optional<std::string> preferredHubSerial,
                               DiscoverPorts discoverPorts = discoverSerialPorts,
                               CreateTransport createTransport = createSerialTransport);
  ~SerialAutoConnector();

  const UsbDeviceSpec spec = hubDeviceSpec;
  const Duration scanInterval = std::chrono::seconds(1);
  const Duration retryDelay = std::chrono::seconds(5);

  // Begins the scan timer and scans at once. A second call, or a call after
  // dispose(), does nothing. The timer runs while searching only: it stops
  // when a port opens and starts again, with a scan at once, when the link
  // returns to searching.
  void start();

  // Asks for a scan now rather than at the next tick: the system has
  // reported a new serial device. Calls in the same turn of the main loop
  // make one scan; calls while a scan runs make one more after it, since the
  // list it read may predate the device. Does nothing unless started and
  // searching; the periodic scan goes on unchanged.
  void scanNow();

  // One record per change, delivered asynchronously; the initial state is
  // not published.
  Stream<AutoConnectState> states() const { return _states.stream(); }
  // Every chunk of the open transport, from identifying until it is dropped.
  Stream<Bytes> bytes() const { return _bytes.stream(); }
  // Updated before the matching record is published.
  const AutoConnectState& state() const { return _state; }
  const std::optional<std::string>& preferredHubSerial() const { return _preferredHubSerial; }

  // While identifying: accepts the open port (connected, same port) and
  // remembers its serial, if it has one, as the preferred one. Does nothing
  // once the port is being dropped after a loss or a rejection.
  void confirmIdentity();
  // While identifying: drops the open port and ignores it until unplugged.
  // Does nothing once the port is being dropped.
  void rejectIdentity();
  // Stops everything and closes both streams, once every port it let go of
  // has closed; later calls do nothing.
  Future<void> dispose();

 private:
  Future<void> _scan();
  Future<void> _scanOnce();
  Future<void> _open(DiscoveredPort port);
  Future<void> _lose();
  Future<void> _dropTransport();
  Future<void> _ignore(DiscoveredPort port);
  void _forgetUnplugged(const std::vector<DiscoveredPort>& found);
  int _preferredFirst(const DiscoveredPort& a, const DiscoveredPort& b) const;
  void _emit(AutoConnectState next);
  void _startTimer();

  std::optional<std::string> _preferredHubSerial;
  DiscoverPorts _discoverPorts;
  CreateTransport _createTransport;
  StreamController<AutoConnectState> _states;
  StreamController<Bytes> _bytes;
  AutoConnectState _state;
  // Earliest monotonic time at which a port that failed to open may be tried
  // again; a step of the wall clock must not move it.
  std::unordered_map<DiscoveredPort, MonoTime> _retryAt;
  std::shared_ptr<LinkTransport> _transport;
  // Closes of dropped transports still running.
  std::vector<Future<void>> _closing;
  std::vector<Subscription> _subscriptions;
  Timer _timer;
  bool _scanning = false;
  // scanNow() was called while a scan ran.
  bool _rescan = false;
  bool _started = false;
  bool _disposed = false;
  long long _generation = 0;
};

}  // namespace zentik
