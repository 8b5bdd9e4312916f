/*
 * Replays parsed path commands onto a QPainterPath, verb by verb; SVG text is parsed first and
 * then goes through the same replay.
 */
#include "platform/qt/painter_path.h"

#include <QtGlobal>
#include <string>

namespace zentik {

QPainterPath toPainterPath(std::span<const PathCommand> commands) {
  QPainterPath path;
  // A QPainterPath starts with the odd-even rule, which would leave holes where subpaths overlap.
  path.setFillRule(Qt::WindingFill);
  for (const PathCommand& c : commands) {
    const auto& p = c.points;
    switch (c.verb) {
      case PathVerb::move:
        path.moveTo(p[0].x, p[0].y);
        break;
      case PathVerb::line:
        path.lineTo(p[0].x, p[0].y);
        break;
      case PathVerb::cubic:
        path.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
      case PathVerb::close:
        path.closeSubpath();
        break;
    }
  }
  return path;
}

QPainterPath painterPathFromSvg(std::string_view data) {
  const SvgPathResult parsed = parseSvgPath(data);
  if (!parsed.ok()) {
    // The view need not end in a NUL, so its length goes along as the precision of %.*s.
    qFatal("Bad built-in path data at offset %zu: %s in \"%.*s\"", parsed.errorOffset, parsed.error.c_str(),
           static_cast<int>(data.size()), data.data());
  }
  return toPainterPath(parsed.commands);
}

}  // namespace zentik
