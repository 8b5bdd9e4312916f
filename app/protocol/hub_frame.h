#pragma once
// The Hub's 8-byte frame: a little-endian 32-bit counter, the zone code, and
// three reserved zero bytes. There is no start marker and no checksum.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime/scheduler.h"
#include "platform/runtime/hash.h"

namespace zentik {

// Chunks no further apart than this belong to one burst.
inline constexpr Duration hubFrameGap = std::chrono::milliseconds(200) / 2;

inline constexpr std::size_t hubFrameSize = 8;

struct HubFrame {
  // 0 to 4 294 967 295; wide and signed so that counters can be subtracted.
  std::int64_t count = 0;
  int raw = 0;  // zone code, 0 to 24
  bool operator==(const HubFrame&) const = default;
};

std::string toString(const HubFrame& frame);  // "HubFrame(count 12, raw 0)"
inline std::ostream& operator<<(std::ostream& os, const HubFrame& f) { return os << toString(f); }

// The frame these bytes hold, or none unless they are exactly 8 bytes with a
// zone code of at most 24 and three zero bytes behind it.
std::optional<HubFrame> decodeHubFrame(std::span<const std::uint8_t> bytes);

// The 8 bytes of a frame, as a Hub sends them (simulator and tests).
std::vector<std::uint8_t> encodeHubFrame(std::uint32_t count, int raw);

}  // namespace zentik

template <>
struct std::hash<zentik::HubFrame> {
  std::size_t operator()(const zentik::HubFrame& f) const noexcept {
    return zentik::hashOf(f.count, f.raw);
  }
};
