/*
 * Shapes runs of styled text with HarfBuzz and paints the glyphs with Qt. The constructor places
 * the runs one after another along a shared baseline and keeps a glyph run and a colour for each,
 * so paint only has to draw. Two caches, keyed by the address of the font's bytes, hold the
 * HarfBuzz and the Qt fonts. That address therefore has to stay valid and unchanged for the run.
 */
#include "app/ui/widgets/tabular_text.h"
#include "app/ui/widgets/tabular_text_internal.h"

#include <hb-ot.h>
#include <hb.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <map>
#include <memory>

#include "app/ui/fonts.h"

namespace zentik {

namespace {

// One HarfBuzz font per registered font file, at its design units; kept for
// the run like the files themselves (main thread only).
struct HbFont {
  hb_font_t* font = nullptr;
  unsigned upem = 1000;
  bool hasTabularFigures = false;  // a "tnum" feature
  hb_position_t widestDigit = 0;   // advance of the widest of 0 to 9
};

bool hasFeature(hb_face_t* face, hb_tag_t tag) {
  // Asked without a buffer, HarfBuzz returns how many tags there are; the second call fills them
  // in. A font without such features gives an empty list and false.
  std::vector<hb_tag_t> tags(hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, nullptr, nullptr));
  unsigned count = static_cast<unsigned>(tags.size());
  hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, &count, tags.data());
  return std::find(tags.begin(), tags.begin() + count, tag) != tags.begin() + count;
}

const HbFont& hbFontFor(const QByteArray& data) {
  static std::map<const char*, HbFont> fonts;
  if (auto it = fonts.find(data.constData()); it != fonts.end()) return it->second;
  // The blob refers to the bytes without copying them, so they have to outlive the font.
  hb_blob_t* blob = hb_blob_create(data.constData(), static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  // This gives up just our own reference: the face keeps the blob, and the font below keeps the
  // face.
  hb_blob_destroy(blob);
  HbFont f;
  f.upem = hb_face_get_upem(face);
  f.font = hb_font_create(face);
  hb_face_destroy(face);
  // With the scale set to the units per em, positions come back in design units and one font
  // serves all sizes.
  hb_font_set_scale(f.font, static_cast<int>(f.upem), static_cast<int>(f.upem));
  f.hasTabularFigures = hasFeature(hb_font_get_face(f.font), HB_TAG('t', 'n', 'u', 'm'));
  for (hb_codepoint_t digit = '0'; digit <= '9'; ++digit) {
    hb_codepoint_t glyph = 0;
    if (hb_font_get_nominal_glyph(f.font, digit, &glyph))
      f.widestDigit = std::max(f.widestDigit, hb_font_get_glyph_h_advance(f.font, glyph));
  }
  // References into a std::map survive later insertions, so callers may hold on to the result.
  return fonts.emplace(data.constData(), f).first->second;
}

std::vector<hb_feature_t> featuresOf(const TextStyle& style) {
  std::vector<hb_feature_t> out;
  for (const FontFeature& f : style.features) {
    // A tag is packed from exactly four characters; others are skipped.
    if (f.tag.size() != 4) continue;
    out.push_back({HB_TAG(f.tag[0], f.tag[1], f.tag[2], f.tag[3]), static_cast<uint32_t>(f.value),
                   HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
  return out;
}

// The font is shared between styles, so this has to run before each shaping. An empty list matters
// too: it clears what the run before had set.
void setVariations(hb_font_t* font, const TextStyle& style) {
  std::vector<hb_variation_t> vars;
  for (const FontVariation& v : style.variations) {
    if (v.axis.size() != 4) continue;
    vars.push_back({HB_TAG(v.axis[0], v.axis[1], v.axis[2], v.axis[3]), static_cast<float>(v.value)});
  }
  // A static instance has no axes; HarfBuzz then ignores the settings.
  hb_font_set_variations(font, vars.data(), static_cast<unsigned>(vars.size()));
}

// Qt's font at one size, read from the file's bytes; loading it parses the
// file, so the few sizes in use are kept (a change of scale makes more).
QRawFont rawFontFor(const QByteArray& data, double size) {
  static std::map<std::pair<const char*, double>, QRawFont> fonts;
  const auto key = std::make_pair(data.constData(), size);
  if (auto it = fonts.find(key); it != fonts.end()) return it->second;
  // Glyph runs made earlier hold their own share of a QRawFont, so emptying the cache leaves them
  // intact.
  if (fonts.size() >= 32) fonts.clear();
  return fonts.emplace(key, QRawFont(data, size, QFont::PreferNoHinting)).first->second;
}

// A font without tabular figures (the web build of Saira Condensed has none)
// still gets them: every digit takes the widest digit's advance, centred in
// it, which is what the feature does in fonts that have it.
void makeDigitsTabular(const QString& text, const HbFont& hb, const hb_glyph_info_t* info, hb_glyph_position_t* pos,
                       unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    // The cluster is an index into the UTF-16 text, because the buffer was filled from its start.
    const QChar ch = text.at(static_cast<qsizetype>(info[i].cluster));
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) continue;
    // The offset needs the old advance, so it comes first: a digit 400 wide in a widest of 500
    // moves by 50 and then advances 500.
    pos[i].x_offset += (hb.widestDigit - pos[i].x_advance) / 2;
    pos[i].x_advance = hb.widestDigit;
  }
}

}  // namespace

ShapedLine::ShapedLine(const std::vector<StyledRun>& runs) {
  double x = 0;
  for (const StyledRun& r : runs) {
    const QByteArray& data = fontData(r.style.family, r.style.weight);
    const HbFont& hb = hbFontFor(data);
    setVariations(hb.font, r.style);
    // At size 26 with 1000 units per em a unit is 0.026 pixels, so an advance of 500 becomes 13.
    const double pxPerUnit = r.style.size / hb.upem;

    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(r.text.utf16()), static_cast<int>(r.text.size()), 0,
                        static_cast<int>(r.text.size()));
    hb_buffer_guess_segment_properties(buffer);
    const std::vector<hb_feature_t> features = featuresOf(r.style);
    hb_shape(hb.font, buffer, features.data(), static_cast<unsigned>(features.size()));

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    if (r.style.tabular() && !hb.hasTabularFigures) makeDigitsTabular(r.text, hb, info, pos, count);
    QList<quint32> ids;
    QList<QPointF> positions;
    for (unsigned i = 0; i < count; ++i) {
      ids.push_back(info[i].codepoint);
      // HarfBuzz counts y upwards and Qt downwards, hence the sign. x carries on from the runs
      // before.
      positions.push_back({x + pos[i].x_offset * pxPerUnit, -pos[i].y_offset * pxPerUnit});
      // Letter spacing follows the last glyph as well and so counts in the line's width.
      const double advance = pos[i].x_advance * pxPerUnit + r.style.letterSpacing;
      _advances.push_back(advance);
      x += advance;
    }
    // info and pos point into the buffer, so it can go only after the loop has read them.
    hb_buffer_destroy(buffer);

    const QRawFont raw = rawFontFor(data, r.style.size);
    double ascent = raw.ascent(), descent = raw.descent();
    if (r.style.height && ascent + descent > 0) {
      // The style's height is a multiple of its size, shared out in the font's own proportion:
      // size 20 at 1.5 is 30, so 18 and 6 grow by 1.25 to 22.5 and 7.5.
      const double k = *r.style.height * r.style.size / (ascent + descent);
      ascent *= k;
      descent *= k;
    }
    // The largest ascent and descent among the runs set the line, which keeps mixed sizes on one
    // baseline.
    _ascent = std::max(_ascent, ascent);
    _descent = std::max(_descent, descent);

    QGlyphRun glyphs;
    glyphs.setRawFont(raw);
    glyphs.setGlyphIndexes(ids);
    glyphs.setPositions(positions);
    _runs.push_back({glyphs, r.style.color});
  }
  _width = x;
}

QRectF ShapedLineInternals::inkBounds(const ShapedLine& line) {
  QRectF bounds;
  for (const ShapedLine::Run& r : line._runs) {
    const QRawFont font = r.glyphs.rawFont();
    const QList<quint32> ids = r.glyphs.glyphIndexes();
    const QList<QPointF> positions = r.glyphs.positions();
    for (qsizetype i = 0; i < ids.size(); ++i) {
      const QRectF glyph = font.pathForGlyph(ids[i]).boundingRect().translated(positions[i]);
      // A glyph without an outline, such as a space, has a null rectangle, which leaves the bounds
      // as they were.
      bounds = bounds.isNull() ? glyph : bounds.united(glyph);
    }
  }
  // Glyph positions are relative to the baseline; the shift makes the result relative to the
  // line's top left, as in paint.
  return bounds.translated(0, line._ascent);
}

void ShapedLine::paint(QPainter& painter, QPointF topLeft, const std::vector<QColor>& colors) const {
  const QPointF baseline = topLeft + QPointF(0, _ascent);
  painter.save();
  for (std::size_t i = 0; i < _runs.size(); ++i) {
    // Colours are matched to runs by index; runs beyond the end of the list keep the colour they
    // were shaped with.
    const QColor color = i < colors.size() ? colors[i] : _runs[i].color;
    // A fully transparent run is not drawn, but its width still holds its place.
    if (color.alpha() == 0) continue;
    painter.setPen(color);
    painter.drawGlyphRun(baseline, _runs[i].glyphs);
  }
  painter.restore();
}

}  // namespace zentik
