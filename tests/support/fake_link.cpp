/*
 * Each faked operation records the call, then hands its configured FakeAnswer to one shared
 * helper, which either returns a settled future or parks a completer in the fake's pending list.
 * The settling methods empty that list before they complete or fail what was in it. Changing an
 * answer affects later calls alone; parked calls wait for a settling method or the fake's
 * destructor. The two functions at the end wrap the fakes as plain callables that do not own them.
 */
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
      // For void the value is ignored, so open() and close() pass a plain 0.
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
  // The future belongs to the completer just stored, so settling that entry later settles what the
  // caller holds.
  pending.emplace_back();
  return pending.back().future();
}

template <class T>
void failAll(std::vector<Completer<T>>& pending, const std::string& message) {
  // Taking the list out first leaves `pending` empty while the completers settle: a call parked
  // meanwhile joins the new list, is not failed here and cannot upset the loop.
  auto settling = std::exchange(pending, {});
  for (auto& completer : settling) completer.completeError(stateError(message));
}

}  // namespace

// --- FakeTransport ----------------------------------------------------------

FakeTransport::FakeTransport(DiscoveredPort port, FakeAnswer open, FakeAnswer close)
    : _port(std::move(port)), _openAnswer(std::move(open)), _closeAnswer(std::move(close)) {}

FakeTransport::~FakeTransport() {
  failAll(_pendingOpens, "transport went away");
  failAll(_pendingCloses, "transport went away");
}

Future<void> FakeTransport::open() {
  ++_openCalls;
  // A pending open sets the flag later, in completeOpen(); a failing one leaves it as it was.
  if (_openAnswer.kind == FakeAnswer::Kind::succeed) _open = true;
  return answer<void>(_openAnswer, _pendingOpens, 0);
}

Future<void> FakeTransport::close() {
  ++_closeCalls;
  // The flag drops with the call itself, even when the close then fails or stays pending.
  _open = false;
  return answer<void>(_closeAnswer, _pendingCloses, 0);
}

void FakeTransport::completeOpen() {
  auto settling = std::exchange(_pendingOpens, {});
  // With no open pending the flag is left alone, so a stray completeOpen() does not make the
  // transport count as open.
  if (!settling.empty()) _open = true;
  for (auto& completer : settling) completer.complete();
}

void FakeTransport::failOpen(const std::string& message) { failAll(_pendingOpens, message); }

void FakeTransport::completeClose() {
  auto settling = std::exchange(_pendingCloses, {});
  for (auto& completer : settling) completer.complete();
}

void FakeTransport::failClose(const std::string& message) { failAll(_pendingCloses, message); }

void FakeTransport::push(Bytes chunk) { _bytes.add(std::move(chunk)); }

void FakeTransport::disconnect(std::optional<std::string> message) {
  _open = false;
  _events.add(TransportEvent{TransportEventKind::disconnected, message.value_or(_port.path + " is no longer open")});
}

// --- FakeTransportFactory ---------------------------------------------------

std::shared_ptr<FakeTransport> FakeTransportFactory::create(const DiscoveredPort& port, UsbDeviceSpec spec) {
  _lastSpec = spec;
  const auto forPath = _openAnswers.find(port.path);
  // An answer set for the path replaces the general one for open() only. The transport gets
  // copies, so later changes to the factory do not reach it.
  auto transport = std::make_shared<FakeTransport>(
      port, forPath != _openAnswers.end() ? forPath->second : _openAnswer, _closeAnswer);
  _created.push_back(transport);
  return transport;
}

std::vector<std::string> FakeTransportFactory::paths() const {
  std::vector<std::string> result;
  for (const auto& transport : _created) result.push_back(transport->port().path);
  return result;
}

void FakeTransportFactory::settle() {
  for (const auto& transport : _created) {
    transport->failOpen("settled at the end of the test");
    transport->completeClose();
  }
}

// --- FakeDiscovery ----------------------------------------------------------

FakeDiscovery::~FakeDiscovery() { failAll(_pending, "discovery went away"); }

void FakeDiscovery::setPorts(std::vector<DiscoveredPort> ports) {
  // This also ends an earlier setFailing() or setPending(), but calls already parked stay parked.
  _answer = FakeAnswer::succeed();
  _ports = std::move(ports);
}

void FakeDiscovery::setFailing(std::string message) { _answer = FakeAnswer::fail(std::move(message)); }

void FakeDiscovery::setPending() { _answer = FakeAnswer::pending(); }

void FakeDiscovery::completePending(const std::vector<DiscoveredPort>& ports) {
  auto settling = std::exchange(_pending, {});
  for (auto& completer : settling) completer.complete(ports);
}

void FakeDiscovery::failPending(const std::string& message) { failAll(_pending, message); }

Future<std::vector<DiscoveredPort>> FakeDiscovery::discover(UsbDeviceSpec spec) {
  ++_calls;
  _lastSpec = spec;
  // A parked call drops this copy of `_ports`; its result is the list later given to
  // completePending().
  return answer<std::vector<DiscoveredPort>>(_answer, _pending, _ports);
}

// --- factory functions ------------------------------------------------------

DiscoverPortsFunction discoverWith(const std::shared_ptr<FakeDiscovery>& discovery) {
  std::weak_ptr<FakeDiscovery> weak = discovery;
  return [weak](UsbDeviceSpec spec) {
    // The locked pointer keeps the fake alive until discover() has returned.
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
