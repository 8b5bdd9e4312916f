#pragma once
// Whether a serial port named by the user (rather than found by its USB
// identity) is there now, and which device it is.

#include <optional>
#include <string>

namespace zentik {

// None while nothing answers to `port`: no such path (or a link that leads
// nowhere) on Linux, no such DOS device name (COM7) on Windows. Otherwise a
// token that stays the same while the same device is there and differs when
// another has taken the name: a new pseudo-terminal behind the same link,
// the link made anew, a device node made anew when a device is plugged in.
std::optional<std::string> devicePresentAt(const std::string& port);

}  // namespace zentik
