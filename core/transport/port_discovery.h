#pragma once
// Which serial ports belong to a USB device of a given identity, and what is
// each one's USB serial number.
//
// The system's list of serial ports is read on a short-lived worker thread so
// that the main thread never waits on the device database; the list comes
// back as copied values and everything after that (matching) is pure.
//
// Windows: the COM-port device interfaces through SetupAPI; vendor, product
// and interface number come out of the hardware id, the serial number out of
// the device instance id (or its parent's, for one function of a composite
// device). Linux: the ttys in sysfs with the identity of the USB interface and
// device they hang off.

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/transport/discovered_port.h"
#include "platform/runtime/hash.h"
#include "core/transport/usb_device_spec.h"
#include "platform/runtime/future.h"

namespace zentik {

// What discovery learns about one serial port. A port that is not a USB
// device with a vendor and product id carries only its name.
struct PortInfo {
  std::string portName;  // COM5, /dev/ttyACM0: what opens the port
  std::optional<int> vendorId;
  std::optional<int> productId;
  std::optional<std::string> serial;    // USB serial number, when one is found
  std::optional<int> interfaceNumber;  // the USB interface of the serial function
  bool operator==(const PortInfo&) const = default;
};

// "PortInfo(COM5)" or "PortInfo(COM5, 1915:0001, interface 0, serial E1A2B3C4D5)";
// absent parts are left out.
std::string toString(const PortInfo& info);
inline std::ostream& operator<<(std::ostream& os, const PortInfo& p) { return os << toString(p); }

// A port whose identity matched, with the device description it matched.
struct MatchedPort {
  UsbDeviceSpec spec;
  DiscoveredPort port;
  bool operator==(const MatchedPort&) const = default;
};

// "MatchedPort(COM5, E1A2B3C4D5, 1915:0001 interface 0)"; ids and interface are
// those of the device description.
std::string toString(const MatchedPort& matched);
inline std::ostream& operator<<(std::ostream& os, const MatchedPort& m) { return os << toString(m); }

// For each device description in order, the ports (in the system's order)
// with its vendor and product id whose interface number is its own or unknown.
// Nothing is sorted or removed; a port without ids never matches.
std::vector<MatchedPort> matchedPortsAmong(const std::vector<UsbDeviceSpec>& specs,
                                           const std::vector<PortInfo>& ports);

// Reads one Windows port record. Without a VID_xxxx&PID_xxxx pair in the
// hardware id the result carries only the port name. The serial number is the
// last segment of the instance id unless that is made up by the system; then
// the parent's instance id is tried.
PortInfo parseUsbPortInfo(const std::string& instanceId, const std::string& hardwareId,
                          const std::string& portName,
                          const std::optional<std::string>& parentInstanceId);

// The serial ports present now, in the system's order. Runs the enumeration
// on a new short-lived worker; an enumeration error fails the future with it.
Future<std::vector<PortInfo>> systemPorts();

// The same with another enumeration (a fake device tree in tests). The
// function is copied to the worker and runs there.
using PortEnumeration = std::function<std::vector<PortInfo>()>;
Future<std::vector<PortInfo>> systemPortsFrom(PortEnumeration enumerate);

// matchedPortsAmong(specs, the present ports).
Future<std::vector<MatchedPort>> matchedPorts(std::vector<UsbDeviceSpec> specs);

}  // namespace zentik

template <>
struct std::hash<zentik::MatchedPort> {
  std::size_t operator()(const zentik::MatchedPort& m) const noexcept {
    return zentik::hashOf(m.port, m.spec.vendorId, m.spec.productId, m.spec.interfaceNumber, m.spec.name);
  }
};
