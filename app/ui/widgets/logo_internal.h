#pragma once
// Internal to the mark's painter (logo.h) and to its tests. Nothing else of
// the program includes this.

#include "app/ui/widgets/logo.h"

namespace zentik {

// Whether `next` draws otherwise than `old`: only the colour changes the
// drawing; a new size is a new scale.
inline bool shouldRepaint(const LogoPainter& next, const LogoPainter& old) { return old.color() != next.color(); }

}  // namespace zentik
