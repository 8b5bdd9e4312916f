#pragma once
// Where a shot hit: the ring and, for the three inner rings, the quarter.
// Shared by the frame decoding and the target drawing.

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace zentik {

// The zone codes of one inner ring cycle through the quarters in this order.
enum class TargetQuarter { top, left, bottom, right };

std::string toString(TargetQuarter quarter);  // "TargetQuarter.top"
inline std::ostream& operator<<(std::ostream& os, TargetQuarter q) { return os << toString(q); }

struct TargetZone {
  int ring = 0;                          // 0 (centre) to 15
  std::optional<TargetQuarter> quarter;  // rings 1 to 3 only

  bool operator==(const TargetZone&) const = default;

  // Decodes a frame's zone code. Codes outside 0..24 throw std::out_of_range
  // naming the argument "rawZone".
  static TargetZone fromRaw(int rawZone);
};

std::string toString(const TargetZone& zone);  // "TargetZone(ring 1, TargetQuarter.top)"
inline std::ostream& operator<<(std::ostream& os, const TargetZone& z) { return os << toString(z); }

}  // namespace zentik

template <>
struct std::hash<zentik::TargetZone> {
  std::size_t operator()(const zentik::TargetZone& z) const noexcept {
    // Quarters 0..3 and "none" as 4 give distinct small codes per ring.
    const std::size_t quarter = z.quarter ? static_cast<std::size_t>(*z.quarter) : 4u;
    return std::hash<int>{}(z.ring) * 31u + quarter;
  }
};
