#pragma once
// Internal to tabular_text.cpp and to its tests: what a shaped line is made
// of beyond what painting it needs. Nothing else of the program includes this.

#include <QRectF>
#include <vector>

#include "app/ui/widgets/tabular_text.h"

namespace zentik {

struct ShapedLineInternals {
  // Each glyph's advance, letter spacing included, in logical pixels.
  static const std::vector<double>& advances(const ShapedLine& line) { return line._advances; }
  // The glyphs' tight bounds, relative to the line box's top left.
  static QRectF inkBounds(const ShapedLine& line);
};

}  // namespace zentik
