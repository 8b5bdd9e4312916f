/*
 * Lists the serial ports on a short-lived worker and keeps those whose USB ids fit a device
 * description. discoverSerialPorts goes through matchedPorts, which awaits systemPorts and then
 * filters the list with matchedPortsAmong. In systemPortsFrom one receive port carries first the
 * worker's answer and then its exit notice, and the future completes only on the notice. The
 * parsers of Windows ids work on their arguments alone and share no state with a running
 * discovery.
 */
#include "core/transport/port_discovery_internal.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/transport/serial_platform.h"
#include "platform/runtime/worker.h"

namespace zentik {

std::string toString(const PortInfo& info) {
  std::string s = "PortInfo(" + info.portName;
  // One id without the other is left out, as if neither were known.
  if (info.vendorId && info.productId) s += ", " + hex4(*info.vendorId) + ":" + hex4(*info.productId);
  if (info.interfaceNumber) s += ", interface " + std::to_string(*info.interfaceNumber);
  if (info.serial) s += ", serial " + *info.serial;
  return s + ")";
}

std::string toString(const MatchedPort& m) {
  return "MatchedPort(" + m.port.path + ", " + m.port.serial + ", " + hex4(m.spec.vendorId) + ":" +
         hex4(m.spec.productId) + " interface " + std::to_string(m.spec.interfaceNumber) + ")";
}

std::vector<MatchedPort> matchedPortsAmong(const std::vector<UsbDeviceSpec>& specs,
                                           const std::vector<PortInfo>& ports) {
  std::vector<MatchedPort> matched;
  // With the descriptions in the outer loop, a port that fits two of them is listed twice, once
  // under each.
  for (const auto& spec : specs) {
    for (const auto& info : ports) {
      // An empty optional equals no number, so a port without ids drops out here.
      if (info.vendorId != spec.vendorId || info.productId != spec.productId) continue;
      if (info.interfaceNumber && *info.interfaceNumber != spec.interfaceNumber) continue;
      matched.push_back({spec, DiscoveredPort{info.portName, info.serial.value_or("")}});
    }
  }
  return matched;
}

// --- Windows ids ---------------------------------------------------------------

namespace {

constexpr auto patternFlags = std::regex::ECMAScript | std::regex::icase;

// std::stoul throws on text without digits; callers pass only groups of two or four hex digits
// matched by the patterns below, so the value is at most 0xFFFF and fits an int.
int hexValue(const std::string& digits) { return static_cast<int>(std::stoul(digits, nullptr, 16)); }

}  // namespace

const std::regex& vidPidPattern() {
  static const std::regex pattern("VID_([0-9A-F]{4})&PID_([0-9A-F]{4})", patternFlags);
  return pattern;
}

const std::regex& interfaceNumberPattern() {
  static const std::regex pattern("MI_([0-9A-F]{2})", patternFlags);
  return pattern;
}

const std::regex& generatedInstanceIdSuffix() {
  static const std::regex pattern("^[0-9]&[0-9a-f]+&[0-9]+&[0-9]{4}$", patternFlags);
  return pattern;
}

std::optional<std::string> serialNumberIn(std::string_view instanceId) {
  // In a text such as \ABC the last backslash is at 0, and lastSlash - 1 would wrap round to npos,
  // so the second search would find the same backslash again. That is why position 0 is tested
  // separately.
  const auto lastSlash = instanceId.rfind('\\');
  if (lastSlash == std::string_view::npos) return std::nullopt;
  // At least three segments: a second backslash before the last one.
  if (lastSlash == 0 || instanceId.rfind('\\', lastSlash - 1) == std::string_view::npos) return std::nullopt;
  const std::string last(instanceId.substr(lastSlash + 1));
  if (last.empty() || std::regex_match(last, generatedInstanceIdSuffix())) return std::nullopt;
  return last;
}

PortInfo parseUsbPortInfo(const std::string& instanceId, const std::string& hardwareId,
                          const std::string& portName,
                          const std::optional<std::string>& parentInstanceId) {
  // The match results hold iterators into hardwareId, not copies, so that string must stay
  // unchanged until the groups are read.
  std::smatch vidPid;
  if (!std::regex_search(hardwareId, vidPid, vidPidPattern())) return PortInfo{portName, {}, {}, {}, {}};
  std::smatch mi;
  const bool composite = std::regex_search(hardwareId, mi, interfaceNumberPattern());

  auto serial = serialNumberIn(instanceId);
  if (!serial && parentInstanceId) serial = serialNumberIn(*parentInstanceId);

  PortInfo info;
  info.portName = portName;
  // VID_1915&PID_0001&MI_02 gives vendor 0x1915 (6421), product 1 and interface 2. Without the MI
  // part the interface stays empty, which matchedPortsAmong accepts for every interface number.
  info.vendorId = hexValue(vidPid[1].str());
  info.productId = hexValue(vidPid[2].str());
  info.serial = std::move(serial);
  if (composite) info.interfaceNumber = hexValue(mi[1].str());
  return info;
}

// --- the enumeration worker ------------------------------------------------------

namespace {

// The worker's start message: what to run there and where to send the answer.
struct EnumerationStart {
  PortEnumeration enumerate;
  SendPort reply;
};

// Runs on the worker: exactly one answer, the list or the error.
void enumerateOnWorker(const Message& start) {
  const auto& args = std::any_cast<const EnumerationStart&>(start);
  try {
    args.reply.send(args.enumerate());
  } catch (...) {
    // An exception must not leave the worker function; it travels as a pointer and fails the
    // future on the receiving side.
    args.reply.send(std::current_exception());
  }
}

// One discovery run as the main thread sees it.
struct EnumerationRun {
  Completer<std::vector<PortInfo>> completer;
  std::unique_ptr<ReceivePort> port;
  std::unique_ptr<Worker> worker;
  // The answer waits here, or in error, until the exit notice; if both are still empty then, the
  // worker ended without one.
  std::optional<std::vector<PortInfo>> ports;
  std::exception_ptr error;

  // Gone before the worker's exit notice (its scheduler went): whatever
  // awaits the list learns it will not come.
  ~EnumerationRun() {
    // A run that finished normally is already completed and must not be completed again.
    if (!completer.isCompleted()) completer.completeError(StateError("port discovery ended before it answered"));
  }
};

}  // namespace

Future<std::vector<PortInfo>> systemPortsFrom(PortEnumeration enumerate) {
  auto run = std::make_shared<EnumerationRun>();
  run->port = std::make_unique<ReceivePort>();
  const SendPort reply = run->port->sendPort();
  // The reply port is handed over twice, in the start message for the answer and to spawn for the
  // exit notice, so one listener sees both.
  run->worker = Worker::spawn(enumerateOnWorker, EnumerationStart{std::move(enumerate), reply},
                              "port discovery", reply);
  // The listener keeps the run alive until the worker's exit notice, which
  // comes after its answer.
  run->port->listen([run](const Message& message) {
    // The pointer form of any_cast yields null for another type instead of throwing, so the
    // message's type selects the branch.
    if (const auto* list = std::any_cast<std::vector<PortInfo>>(&message)) {
      run->ports = *list;
      return;
    }
    if (const auto* error = std::any_cast<std::exception_ptr>(&message)) {
      run->error = *error;
      return;
    }
    // Only an empty message is the exit notice; a value of an unexpected type is ignored.
    if (message.has_value()) return;
    // The worker has ended.
    if (run->ports) {
      run->completer.complete(std::move(*run->ports));
    } else if (run->error) {
      run->completer.completeError(run->error);
    } else {
      run->completer.completeError(StateError("port discovery ended without an answer"));
    }
    // Let go of the thread and the port once this delivery has returned; that
    // also drops this listener and with it the run.
    Scheduler::current().post([run] {
      // Resetting the port drops the listener's hold on the run; this task's own copy keeps it
      // alive for the next line.
      run->port.reset();
      run->worker.reset();
    });
  });
  return run->completer.future();
}

Future<std::vector<PortInfo>> systemPorts() {
  // A default argument is not part of a function's type, so the lambda supplies the call without
  // arguments that PortEnumeration needs.
  return systemPortsFrom([] { return enumerateSystemPorts(); });
}

// Taken by value so that the descriptions live in the coroutine while it is suspended; a reference
// could outlive the caller's list.
Future<std::vector<MatchedPort>> matchedPorts(std::vector<UsbDeviceSpec> specs) {
  const auto ports = co_await systemPorts();
  co_return matchedPortsAmong(specs, ports);
}

Future<std::vector<DiscoveredPort>> discoverSerialPorts(UsbDeviceSpec spec) {
  // Built by hand: GCC 12 cannot keep a braced list alive across co_await.
  std::vector<UsbDeviceSpec> specs;
  specs.push_back(spec);
  const auto matched = co_await matchedPorts(std::move(specs));
  std::vector<DiscoveredPort> found;
  found.reserve(matched.size());
  // With one description each listed port matches at most once, so no duplicates arise from
  // matching.
  for (const auto& m : matched) found.push_back(m.port);
  co_return found;
}

}  // namespace zentik
