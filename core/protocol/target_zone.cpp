/*
 * Splits a zone code into a ring and, for rings 1 to 3, a quarter, and formats both as text.
 */
#include "core/protocol/target_zone.h"

#include <stdexcept>

namespace zentik {

std::string toString(TargetQuarter quarter) {
  switch (quarter) {
    case TargetQuarter::top:
      return "TargetQuarter.top";
    case TargetQuarter::left:
      return "TargetQuarter.left";
    case TargetQuarter::bottom:
      return "TargetQuarter.bottom";
    case TargetQuarter::right:
      return "TargetQuarter.right";
  }
  return "TargetQuarter.?";
}

TargetZone TargetZone::fromRaw(int rawZone) {
  if (rawZone < 0 || rawZone > 24) {
    throw std::out_of_range("rawZone: " + std::to_string(rawZone) + " is not in 0..24");
  }
  if (rawZone == 0) return TargetZone{0, std::nullopt};
  if (rawZone <= 12) {
    // Each ring takes four codes: 7 gives 6 / 4 + 1 = ring 2 and 6 % 4 = 2, bottom. The cast
    // relies on the declared order of TargetQuarter.
    return TargetZone{(rawZone - 1) / 4 + 1, static_cast<TargetQuarter>((rawZone - 1) % 4)};
  }
  // Codes 13 to 24 become rings 4 to 15.
  return TargetZone{rawZone - 9, std::nullopt};
}

std::string toString(const TargetZone& zone) {
  return "TargetZone(ring " + std::to_string(zone.ring) + ", " +
         (zone.quarter ? toString(*zone.quarter) : std::string("null")) + ")";
}

}  // namespace zentik
