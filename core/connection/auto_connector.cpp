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
    : preferredHubSerial_(std::move(preferredHubSerial)),
      discoverPorts_(std::move(discoverPorts)),
      createTransport_(std::move(createTransport)) {}

SerialAutoConnector::~SerialAutoConnector() {
  // Normally dispose() has done all of this. A connector dropped without it
  // still stops its timer and lets go of the open port.
  timer_.cancel();
  for (auto& subscription : subscriptions_) subscription.cancel();
  if (auto transport = std::move(transport_)) {
    try {
      // The transport lives until its close has finished.
      transport->close().whenComplete([transport] {});
    } catch (...) {
    }
  }
  states_.close();
  bytes_.close();
}

void SerialAutoConnector::start() {
  if (started_ || disposed_) return;
  if (weak_from_this().expired()) throw std::logic_error("SerialAutoConnector must be created with std::make_shared");
  started_ = true;
  std::weak_ptr<SerialAutoConnector> weak = weak_from_this();
  timer_ = Scheduler::current().periodic(scanInterval, [weak] {
    if (auto self = weak.lock()) unawaited(self->_scan());
  });
  unawaited(_scan());
}

Future<void> SerialAutoConnector::_scan() {
  if (disposed_ || scanning_ || state_.phase != AutoConnectPhase::searching) co_return;
  auto self = shared_from_this();
  scanning_ = true;
  // Cleared on every way out: return, error, or the frame being destroyed.
  struct ScanGuard {
    bool& flag;
    ~ScanGuard() { flag = false; }
  } guard{scanning_};

  std::vector<DiscoveredPort> found;
  try {
    found = co_await discoverPorts_(spec);
  } catch (...) {
    co_return;  // nothing found this time; the next tick tries again
  }
  if (disposed_ || state_.phase != AutoConnectPhase::searching) co_return;

  _forgetUnplugged(found);

  const MonoTime now = Scheduler::current().monoNow();
  std::vector<DiscoveredPort> candidates;
  for (const auto& port : found) {
    if (contains(state_.ignored, port)) continue;
    const auto held = retryAt_.find(port);
    if (held != retryAt_.end() && held->second > now) continue;
    candidates.push_back(port);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [this](const DiscoveredPort& a, const DiscoveredPort& b) { return _preferredFirst(a, b) < 0; });
  if (candidates.empty()) co_return;

  // One port per scan.
  co_await _open(candidates.front());
}

int SerialAutoConnector::_preferredFirst(const DiscoveredPort& a, const DiscoveredPort& b) const {
  if (!preferredHubSerial_ || preferredHubSerial_->empty()) return 0;
  const int rankA = a.serial == *preferredHubSerial_ ? 0 : 1;
  const int rankB = b.serial == *preferredHubSerial_ ? 0 : 1;
  return rankA - rankB;
}

Future<void> SerialAutoConnector::_open(DiscoveredPort port) {
  auto self = shared_from_this();
  auto transport = createTransport_(port, spec);

  bool opened = false;
  if (transport) {
    try {
      co_await transport->open();
      opened = true;
    } catch (...) {
    }
  }
  if (!opened) {
    // Held back on the monotonic clock, so that a step of the wall clock can
    // neither keep the port away for hours nor release it early.
    retryAt_[port] = Scheduler::current().monoNow() + retryDelay;
    if (transport) co_await closeQuietly(transport);
    co_return;
  }
  if (disposed_) {
    co_await closeQuietly(transport);
    co_return;
  }

  const long long generation = ++generation_;
  transport_ = transport;
  std::weak_ptr<SerialAutoConnector> weak = weak_from_this();
  subscriptions_.push_back(transport->bytes().listen([weak](const Bytes& chunk) {
    if (auto connector = weak.lock()) connector->bytes_.add(chunk);
  }));
  subscriptions_.push_back(transport->events().listen([weak, generation](const TransportEvent&) {
    // Events of a transport that has been dropped since are stale.
    auto connector = weak.lock();
    if (connector && connector->generation_ == generation) unawaited(connector->_lose());
  }));
  _emit(AutoConnectState{AutoConnectPhase::identifying, port, state_.ignored});
}

Future<void> SerialAutoConnector::_lose() {
  auto self = shared_from_this();
  co_await _dropTransport();
  _emit(AutoConnectState{AutoConnectPhase::searching, std::nullopt, state_.ignored});
  unawaited(_scan());
}

Future<void> SerialAutoConnector::_dropTransport() {
  auto self = shared_from_this();
  ++generation_;
  for (auto& subscription : subscriptions_) subscription.cancel();
  subscriptions_.clear();
  auto transport = std::exchange(transport_, nullptr);
  if (transport) co_await closeQuietly(transport);
}

Future<void> SerialAutoConnector::_ignore(DiscoveredPort port) {
  auto self = shared_from_this();
  co_await _dropTransport();
  auto ignored = state_.ignored;
  if (!contains(ignored, port)) ignored.push_back(port);
  _emit(AutoConnectState{AutoConnectPhase::searching, std::nullopt, std::move(ignored)});
  unawaited(_scan());
}

void SerialAutoConnector::_forgetUnplugged(const std::vector<DiscoveredPort>& found) {
  std::erase_if(retryAt_, [&](const auto& entry) { return !contains(found, entry.first); });
  std::vector<DiscoveredPort> stillIgnored;
  for (const auto& port : state_.ignored) {
    if (contains(found, port)) stillIgnored.push_back(port);
  }
  if (stillIgnored.size() == state_.ignored.size()) return;
  // Only scans get here, so the phase is searching and there is no port.
  _emit(AutoConnectState{state_.phase, std::nullopt, std::move(stillIgnored)});
}

void SerialAutoConnector::_emit(AutoConnectState next) {
  state_ = std::move(next);
  if (!states_.isClosed()) states_.add(state_);
}

void SerialAutoConnector::confirmIdentity() {
  // Once the port is being dropped (lost or rejected) it can no longer be
  // confirmed, even though the phase changes only when the drop has finished.
  if (state_.phase != AutoConnectPhase::identifying || !state_.port || !transport_) return;
  if (!state_.port->serial.empty()) preferredHubSerial_ = state_.port->serial;
  _emit(AutoConnectState{AutoConnectPhase::connected, state_.port, state_.ignored});
}

void SerialAutoConnector::rejectIdentity() {
  if (state_.phase != AutoConnectPhase::identifying || !state_.port || !transport_) return;
  unawaited(_ignore(*state_.port));
}

Future<void> SerialAutoConnector::dispose() {
  if (disposed_) co_return;
  auto self = shared_from_this();
  disposed_ = true;
  timer_.cancel();
  co_await _dropTransport();
  co_await states_.close();
  co_await bytes_.close();
}

}  // namespace zentik
