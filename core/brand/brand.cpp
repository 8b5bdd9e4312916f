/*
 * Wraps a weight as one unclamped "wght" setting: 600 gives 600.0.
 */
#include "core/brand/brand.h"

namespace zentik {

std::vector<FontVariation> ZentikBrand::weight(int weight) { return {FontVariation{"wght", static_cast<double>(weight)}}; }

}  // namespace zentik
