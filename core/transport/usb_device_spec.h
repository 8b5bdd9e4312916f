#pragma once
// The USB function that carries the link, and the Hub's identity.

#include <string>
#include <string_view>

namespace zentik {

struct UsbDeviceSpec {
  int vendorId;         // 16 bits used
  int productId;        // 16 bits used
  int interfaceNumber;  // the serial function's interface ("MI_xx")
  std::string_view name;  // for display only
  bool operator==(const UsbDeviceSpec&) const = default;
};

inline constexpr UsbDeviceSpec hubDeviceSpec{0x1915, 0x0001, 0, "Hub"};

// A USB id for display: upper-case hex, at least four digits, never cut.
std::string hex4(int value);

}  // namespace zentik
