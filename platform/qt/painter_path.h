#pragma once
// Parsed SVG path data as a QPainterPath (non-zero fill, as SVG's default).

#include <QPainterPath>
#include <span>
#include <string_view>

#include "platform/resources/svg_path.h"

namespace zentik {

QPainterPath toPainterPath(std::span<const PathCommand> commands);

// For path data that is part of the program: a fault in it is a programming
// error, so it stops the program with the reason instead of drawing nothing.
QPainterPath painterPathFromSvg(std::string_view data);

}  // namespace zentik
