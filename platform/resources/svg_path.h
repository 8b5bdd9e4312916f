#pragma once
// SVG path data ("M172,172m-10,0a10,10 0,1 1,20 0z") turned into a plain list
// of drawing commands: move, line, cubic Bezier and close, in absolute
// coordinates. Every SVG path command is understood, in its absolute and
// relative form, with implicit repeats (extra coordinate pairs after a move
// are lines); quadratic curves become the equal cubics and elliptical arcs
// become cubics of at most a quarter turn each, so a painter needs only the
// four verbs.
//
// Numbers follow SVG's grammar: an optional sign, digits with an optional
// fraction, an optional exponent ("1e-3", "-.5", "2.5.5" is 2.5 then .5), and
// are separated by white space, one comma or nothing where the next sign or
// point makes the border plain. An arc's two flags are single digits and may
// be packed without separators ("a10,10 0 1120,0").
//
// Malformed data is refused whole, with the position and the reason: no
// partial drawing from a path that was mistyped. So is a path whose points
// are not all finite (numbers in range that add up beyond it). Empty data is
// an empty path.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zentik {

struct PathPoint {
  double x = 0, y = 0;
  bool operator==(const PathPoint&) const = default;
};

enum class PathVerb { move, line, cubic, close };

struct PathCommand {
  PathVerb verb;
  // move and line: points[0] is the target; cubic: two control points, then
  // the end point; close: none used.
  std::array<PathPoint, 3> points{};
  bool operator==(const PathCommand&) const = default;
};

struct SvgPathResult {
  std::vector<PathCommand> commands;  // empty when refused
  std::string error;                  // empty when the data was good
  std::size_t errorOffset = 0;        // where in the data the fault lies

  bool ok() const { return error.empty(); }
};

SvgPathResult parseSvgPath(std::string_view data);

}  // namespace zentik
