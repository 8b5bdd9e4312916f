#include "core/connection/auto_connector.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace zentik {

namespace {

bool contains(const std::vector<DiscoveredPort>& ports, const DiscoveredPort& port) {
  return std::find(ports.begin(), ports.end(), port) != ports.end();
}

// A transport's close() is asked for only to let go of the port; its failure
// must not stop the connector from searching again or from shutting down.
Future<void> closeQuietly(std::shared_ptr<LinkTransport> transport) {
  try {
    co_await transport->close();
  } catch (...) {
  }
}

}  // namespace

std::string toString(AutoConnectPhase phase) {
  switch (phase) {
    case AutoConnectPhase::searching:
      return "AutoConnectPhase.searching";
    case AutoConnectPhase::identifying:
      return "AutoConnectPhase.identifying";
    case AutoConnectPhase::connected:
      return "AutoConnectPhase.connected";
  }
  return "AutoConnectPhase.unknown";
}

std::string toString(const AutoConnectState& state) {
  std::string text = "AutoConnectState(" + toString(state.phase) + ", ";
  text += state.port ? toString(*state.port) : "null";
  text += ", ignored {";
  for (std::size_t i = 0; i < state.ignored.size(); ++i) {
    if (i > 0) text += ", ";
    text += toString(state.ignored[i]);
  }
  return text + "})";
}

SerialAutoConnector::SerialAutoConnector(std::optional<std::string> preferredHubSerial, DiscoverPorts discoverPorts,
                                         CreateTransport createTransport)
    : _preferredHubSerial(std::move(preferredHubSerial)),
      _discoverPorts(std::move(discoverPorts)),
      _createTransport(std::move(createTransport)) {}

SerialAutoConnector::~SerialAutoConnector() {
  // Normally dispose() has done all of this. A connector dropped without it
  // still stops its timer and lets go of the open port.
  _timer.cancel();
  for (auto& subscription : _subscriptions) subscription.cancel();
  if (auto transport = std::move(_transport)) {
    try {
      // The transport lives until its close has finished.
      transport->close().whenComplete([transport] {});
    } catch (...) {
    }
  }
  _states.close();
  _bytes.close();
}

void SerialAutoConnector::start() {
  if (_started || _disposed) return;
  if (weak_from_this().expired()) throw std::logic_error("SerialAutoConnector must be created with std::make_shared");
  _started = true;
  _startTimer();
  unawaited(_scan());
}

void SerialAutoConnector::_startTimer() {
  std::weak_ptr<SerialAutoConnector> weak = weak_from_this();
  _timer = Scheduler::current().periodic(scanInterval, [weak] {
    if (auto self = weak.lock()) unawaited(self->_scan());
  });
}

void SerialAutoConnector::scanNow() {
  if (!_started || _disposed || _state.phase != AutoConnectPhase::searching) return;
  if (_scanning) {
    _rescan = true;
    return;
  }
  // Posted, not run here: the notices of this turn find the scan running
  // and add nothing to it.
  std::weak_ptr<SerialAutoConnector> weak = weak_from_this();
  Scheduler::current().post([weak] {
    if (auto self = weak.lock()) unawaited(self->_scan());
  });
}

Future<void> SerialAutoConnector::_scan() {
  if (_disposed || _scanning || _state.phase != AutoConnectPhase::searching) co_return;
  auto self = shared_from_this();
  _scanning = true;
  // Cleared on every way out: return, error, or the frame being destroyed.
  struct ScanGuard {
    bool& flag;
    ~ScanGuard() { flag = false; }
  } guard{_scanning};
  do {
    _rescan = false;
    co_await _scanOnce();
  } while (_rescan && !_disposed && _state.phase == AutoConnectPhase::searching);
}

Future<void> SerialAutoConnector::_scanOnce() {
  auto self = shared_from_this();
  std::vector<DiscoveredPort> found;
  try {
    found = co_await _discoverPorts(spec);
  } catch (...) {
    co_return;  // nothing found this time; the next tick tries again
  }
  if (_disposed || _state.phase != AutoConnectPhase::searching) co_return;

  _forgetUnplugged(found);

  const MonoTime now = Scheduler::current().monoNow();
  std::vector<DiscoveredPort> candidates;
  for (const auto& port : found) {
    if (contains(_state.ignored, port)) continue;
    const auto held = _retryAt.find(port);
    if (held != _retryAt.end() && held->second > now) continue;
    candidates.push_back(port);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [this](const DiscoveredPort& a, const DiscoveredPort& b) { return _preferredFirst(a, b) < 0; });
  if (candidates.empty()) co_return;

  // One port per scan.
  co_await _open(candidates.front());
}

int SerialAutoConnector::_preferredFirst(const DiscoveredPort& a, const DiscoveredPort& b) const {
  if (!_preferredHubSerial || _preferredHubSerial->empty()) return 0;
  const int rankA = a.serial == *_preferredHubSerial ? 0 : 1;
  const int rankB = b.serial == *_preferredHubSerial ? 0 : 1;
  return rankA - rankB;
}

Future<void> SerialAutoConnector::_open(DiscoveredPort port) {
  auto self = shared_from_this();
  auto transport = _createTransport(port, spec);

  // Listen before the open is awaited. The transport may publish between its
  // open completing and this coroutine resuming (the first bytes, or a loss
  // right away); what comes then is kept for the adoption below, so that no
  // loss is missed and no byte dropped, whatever the timing.
  struct Attempt {
    long long generation = 0;  // set when the open port is adopted
    bool adopted = false;
    std::vector<Bytes> early;
    bool lost = false;
  };
  auto attempt = std::make_shared<Attempt>();
  std::vector<Subscription> subscriptions;
  if (transport) {
    std::weak_ptr<SerialAutoConnector> weak = weak_from_this();
    subscriptions.push_back(transport->bytes().listen([weak, attempt](const Bytes& chunk) {
      if (!attempt->adopted) return attempt->early.push_back(chunk);
      // Relayed within the transport's delivery: one queued hop from the
      // port to the lane's state, not one per stream; never ahead of the
      // state that announces the port.
      if (auto connector = weak.lock()) connector->_bytes.relay(chunk, connector->_states);
    }));
    subscriptions.push_back(transport->events().listen([weak, attempt](const TransportEvent&) {
      if (!attempt->adopted) {
        attempt->lost = true;
        return;
      }
      // Events of a transport that has been dropped since are stale.
      auto connector = weak.lock();
      if (connector && connector->_generation == attempt->generation) unawaited(connector->_lose());
    }));
  }

  bool opened = false;
  if (transport) {
    try {
      co_await transport->open();
      opened = true;
    } catch (...) {
    }
  }
  if (!opened || _disposed) {
    for (auto& subscription : subscriptions) subscription.cancel();
    // Held back on the monotonic clock, so that a step of the wall clock can
    // neither keep the port away for hours nor release it early.
    if (!opened) _retryAt[port] = Scheduler::current().monoNow() + retryDelay;
    if (transport) co_await closeQuietly(transport);
    co_return;
  }

  attempt->generation = ++_generation;
  attempt->adopted = true;
  _transport = transport;
  _subscriptions = std::move(subscriptions);
  _emit(AutoConnectState{AutoConnectPhase::identifying, port, _state.ignored});
  // What came before, in order and after the state that announces the port,
  // so that a listener resets for the new port before its first bytes.
  for (auto& chunk : std::exchange(attempt->early, {})) _bytes.add(std::move(chunk));
  if (attempt->lost) unawaited(_lose());
}

Future<void> SerialAutoConnector::_lose() {
  auto self = shared_from_this();
  co_await _dropTransport();
  if (_disposed) co_return;
  _emit(AutoConnectState{AutoConnectPhase::searching, std::nullopt, _state.ignored});
  unawaited(_scan());
}

Future<void> SerialAutoConnector::_dropTransport() {
  auto self = shared_from_this();
  ++_generation;
  for (auto& subscription : _subscriptions) subscription.cancel();
  _subscriptions.clear();
  auto transport = std::exchange(_transport, nullptr);
  if (!transport) co_return;
  // dispose() waits for this close too: a close left running when the scope
  // ends would never be answered, and this coroutine would hold the
  // connector and the transport for good.
  auto closing = closeQuietly(std::move(transport));
  _closing.push_back(closing);
  co_await closing;
  std::erase_if(_closing, [](const Future<void>& f) { return f.isCompleted(); });
}

Future<void> SerialAutoConnector::_ignore(DiscoveredPort port) {
  auto self = shared_from_this();
  co_await _dropTransport();
  if (_disposed) co_return;
  auto ignored = _state.ignored;
  if (!contains(ignored, port)) ignored.push_back(port);
  _emit(AutoConnectState{AutoConnectPhase::searching, std::nullopt, std::move(ignored)});
  unawaited(_scan());
}

void SerialAutoConnector::_forgetUnplugged(const std::vector<DiscoveredPort>& found) {
  std::erase_if(_retryAt, [&](const auto& entry) { return !contains(found, entry.first); });
  std::vector<DiscoveredPort> stillIgnored;
  for (const auto& port : _state.ignored) {
    if (contains(found, port)) stillIgnored.push_back(port);
  }
  if (stillIgnored.size() == _state.ignored.size()) return;
  // Only scans get here, so the phase is searching and there is no port.
  _emit(AutoConnectState{_state.phase, std::nullopt, std::move(stillIgnored)});
}

void SerialAutoConnector::_emit(AutoConnectState next) {
  // The scan timer runs only while searching: with a port open every tick
  // would only return, and a silent Hub would still wake the program once a
  // second. Scans are all that forget unplugged ports (ignored or held
  // back), and none ran while a port was open before either, so nothing is
  // forgotten later than it was; the scan that follows every return to
  // searching catches up at once, and the ticks resume from there.
  const bool wasSearching = _state.phase == AutoConnectPhase::searching;
  const bool searching = next.phase == AutoConnectPhase::searching;
  if (wasSearching && !searching) _timer.cancel();
  if (!wasSearching && searching && _started && !_disposed) _startTimer();
  _state = std::move(next);
  if (!_states.isClosed()) _states.add(_state);
}

void SerialAutoConnector::confirmIdentity() {
  // Once the port is being dropped (lost or rejected) it can no longer be
  // confirmed, even though the phase changes only when the drop has finished.
  if (_state.phase != AutoConnectPhase::identifying || !_state.port || !_transport) return;
  if (!_state.port->serial.empty()) _preferredHubSerial = _state.port->serial;
  _emit(AutoConnectState{AutoConnectPhase::connected, _state.port, _state.ignored});
}

void SerialAutoConnector::rejectIdentity() {
  if (_state.phase != AutoConnectPhase::identifying || !_state.port || !_transport) return;
  unawaited(_ignore(*_state.port));
}

Future<void> SerialAutoConnector::dispose() {
  if (_disposed) co_return;
  auto self = shared_from_this();
  _disposed = true;
  _timer.cancel();
  co_await _dropTransport();
  for (const auto& closing : std::vector(_closing)) co_await closing;
  co_await _states.close();
  co_await _bytes.close();
}

}  // namespace zentik
