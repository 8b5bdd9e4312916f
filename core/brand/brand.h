#pragma once
// The maker's typography, shared by every product that uses the core library:
// the brand font is variable, and its weight axis is set explicitly next to
// the nominal weight so that the drawn weight never depends on how a text
// engine maps one to the other.

#include <string>
#include <vector>

namespace zentik {

// One setting of a variable font's axis, such as "wght" = 600.
struct FontVariation {
  std::string axis;
  double value = 0;
  bool operator==(const FontVariation&) const = default;
};

struct ZentikBrand {
  // Exactly one variation: axis "wght" at `weight` (100 to 900).
  static std::vector<FontVariation> weight(int weight);
};

}  // namespace zentik
