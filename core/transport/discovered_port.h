#pragma once
// A serial port whose USB identity matched: the unit the connector tries,
// ignores and remembers.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include "platform/runtime/hash.h"

namespace zentik {

struct DiscoveredPort {
  std::string path;    // e.g. COM5 or /dev/ttyACM0
  std::string serial;  // USB serial number; empty when the device has none
  bool operator==(const DiscoveredPort&) const = default;
};

std::string toString(const DiscoveredPort& port);  // "DiscoveredPort(<path>, <serial>)"
inline std::ostream& operator<<(std::ostream& os, const DiscoveredPort& p) { return os << toString(p); }

}  // namespace zentik

template <>
struct std::hash<zentik::DiscoveredPort> {
  std::size_t operator()(const zentik::DiscoveredPort& p) const noexcept {
    return zentik::hashOf(p.path, p.serial);
  }
};
