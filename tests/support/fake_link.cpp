#include "tests/support/fake_link.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace zentik::testing {

namespace {

std::exception_ptr stateError(const std::string& message) { return std::make_exception_ptr(StateError(message)); }

// Answers a call: settled at once, or a completer kept in `pending`.
template <class T, class Value>
Future<T> answer(const FakeAnswer& how, std::vector<Completer<T>>& pending, Value value) {
  switch (how.kind) {
    case FakeAnswer::Kind::succeed: {
      Completer<T> done;
      if constexpr (std::is_void_v<T>) {
        done.complete();
      } else {
        done.complete(std::move(value));
      }
      return done.future();
    }
    case FakeAnswer::Kind::fail:
      return Future<T>::failed(stateError(how.message));
    case FakeAnswer::Kind::pending:
      break;
  }
  pending.emplace_back();
  return pending.back().future();
}

template <class T>
void failAll(std::vector<Completer<T>>& pending, const std::string& message) {
  auto settling = std::exchange(pending, {});
  for (auto& completer : settling) completer.completeError(stateError(message));
}

}  // namespace

// --- FakeTransport ----------------------------------------------------------

FakeTransport::FakeTransport(DiscoveredPort port, FakeAnswer open, FakeAnswer close)
    : port_(std::move(port)), openAnswer_(std::move(open)), closeAnswer_(std::move(close)) {}

FakeTransport::~FakeTransport() {
  failAll(pendingOpens_, "transport went away");
  failAll(pendingCloses_, "transport went away");
}

Future<void> FakeTransport::open() {
  ++openCalls_;
  if (openAnswer_.kind == FakeAnswer::Kind::succeed) open_ = true;
  return answer<void>(openAnswer_, pendingOpens_, 0);
}

Future<void> FakeTransport::close() {
  ++closeCalls_;
  open_ = false;
  return answer<void>(closeAnswer_, pendingCloses_, 0);
}

void FakeTransport::completeOpen() {
  auto settling = std::exchange(pendingOpens_, {});
  if (!settling.empty()) open_ = true;
  for (auto& completer : settling) completer.complete();
}

void FakeTransport::failOpen(const std::string& message) { failAll(pendingOpens_, message); }

void FakeTransport::completeClose() {
  auto settling = std::exchange(pendingCloses_, {});
  for (auto& completer : settling) completer.complete();
}

void FakeTransport::failClose(const std::string& message) { failAll(pendingCloses_, message); }

void FakeTransport::push(Bytes chunk) { bytes_.add(std::move(chunk)); }

void FakeTransport::disconnect(std::optional<std::string> message) {
  open_ = false;
  events_.add(TransportEvent{TransportEventKind::disconnected, message.value_or(port_.path + " is no longer open")});
}

// --- FakeTransportFactory ---------------------------------------------------

std::shared_ptr<FakeTransport> FakeTransportFactory::create(const DiscoveredPort& port, UsbDeviceSpec spec) {
  lastSpec_ = spec;
  const auto forPath = openAnswers_.find(port.path);
  auto transport = std::make_shared<FakeTransport>(
      port, forPath != openAnswers_.end() ? forPath->second : openAnswer_, closeAnswer_);
  created_.push_back(transport);
  return transport;
}

std::vector<std::string> FakeTransportFactory::paths() const {
  std::vector<std::string> result;
  for (const auto& transport : created_) result.push_back(transport->port().path);
  return result;
}

void FakeTransportFactory::settle() {
  for (const auto& transport : created_) {
    transport->failOpen("settled at the end of the test");
    transport->completeClose();
  }
}

// --- FakeDiscovery ----------------------------------------------------------

FakeDiscovery::~FakeDiscovery() { failAll(pending_, "discovery went away"); }

void FakeDiscovery::setPorts(std::vector<DiscoveredPort> ports) {
  answer_ = FakeAnswer::succeed();
  ports_ = std::move(ports);
}

void FakeDiscovery::setFailing(std::string message) { answer_ = FakeAnswer::fail(std::move(message)); }

void FakeDiscovery::setPending() { answer_ = FakeAnswer::pending(); }

void FakeDiscovery::completePending(const std::vector<DiscoveredPort>& ports) {
  auto settling = std::exchange(pending_, {});
  for (auto& completer : settling) completer.complete(ports);
}

void FakeDiscovery::failPending(const std::string& message) { failAll(pending_, message); }

Future<std::vector<DiscoveredPort>> FakeDiscovery::discover(UsbDeviceSpec spec) {
  ++calls_;
  lastSpec_ = spec;
  return answer<std::vector<DiscoveredPort>>(answer_, pending_, ports_);
}

// --- factory functions ------------------------------------------------------

DiscoverPortsFunction discoverWith(const std::shared_ptr<FakeDiscovery>& discovery) {
  std::weak_ptr<FakeDiscovery> weak = discovery;
  return [weak](UsbDeviceSpec spec) {
    if (auto fake = weak.lock()) return fake->discover(spec);
    return Future<std::vector<DiscoveredPort>>::failed(stateError("discovery went away"));
  };
}

CreateTransportFunction createWith(const std::shared_ptr<FakeTransportFactory>& factory) {
  std::weak_ptr<FakeTransportFactory> weak = factory;
  return [weak](const DiscoveredPort& port, UsbDeviceSpec spec) -> std::shared_ptr<LinkTransport> {
    if (auto fake = weak.lock()) return fake->create(port, spec);
    return nullptr;
  };
}

}  // namespace zentik::testing
