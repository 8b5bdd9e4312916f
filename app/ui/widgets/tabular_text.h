#pragma once
// One line of text set with its style's OpenType features (tabular figures
// above all), which Qt's own text layout cannot apply: HarfBuzz shapes each
// run from the registered font file's bytes (fonts.h), and Qt draws the
// resulting glyphs as glyph runs of a QRawFont at the same size.
//
// Runs follow each other on one baseline and may differ in colour, weight
// and size. Each glyph advances by the font's advance plus the style's
// letter spacing. The line box is the font's ascent plus descent, or, for a
// style with a line height, exactly that multiple of the size, split in the
// font's own ascent-to-descent proportion.
//
// A font that lacks the "tnum" feature gets tabular figures all the same:
// each digit advances by the widest digit's advance, centred in it.
//
// A line is a value: shape it once when its text or style changes and paint
// it as often as needed.

#include <QColor>
#include <QGlyphRun>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <vector>

#include "app/ui/theme.h"

class QPainter;

namespace zentik {

struct StyledRun {
  QString text;
  TextStyle style;
};

class ShapedLine {
 public:
  ShapedLine() = default;
  explicit ShapedLine(const std::vector<StyledRun>& runs);
  ShapedLine(const QString& text, const TextStyle& style) : ShapedLine(std::vector<StyledRun>{{text, style}}) {}

  double width() const { return _width; }
  double ascent() const { return _ascent; }
  double descent() const { return _descent; }
  double height() const { return _ascent + _descent; }

  // Draws the line with its box's top left at `topLeft`, each run in its
  // style's colour or, where given, in colors[run] (animated colours without
  // shaping again).
  void paint(QPainter& painter, QPointF topLeft, const std::vector<QColor>& colors = {}) const;

 private:
  friend struct ShapedLineInternals;  // tabular_text_internal.h
  struct Run {
    QGlyphRun glyphs;
    QColor color;
  };
  std::vector<Run> _runs;
  std::vector<double> _advances;
  double _width = 0, _ascent = 0, _descent = 0;
};

}  // namespace zentik
