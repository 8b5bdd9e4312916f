/*
 * Builds the two themes from literal colours and a seed colour, blends between them, and installs
 * the result on a widget tree. buildTheme() picks a fixed colour set, generates a tonal scheme
 * from the seed, lets the set override four roles and derives the palette last. lerpTheme() mixes
 * two finished themes through the field tables near the top. installTheme() stores the result in
 * dynamic properties of a root widget; lookups climb from a widget to the nearest ancestor
 * carrying them, so a theme has to be installed before a widget asks for one.
 */
#include "app/ui/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QToolTip>
#include <QVariant>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/ui/tones.h"

// QVariant can carry these pointer types only once they are declared as metatypes; installTheme()
// stores them as properties and findAbove() reads them back.
Q_DECLARE_METATYPE(zentik::ColorsRef)
Q_DECLARE_METATYPE(std::shared_ptr<const zentik::ScoreboardTheme>)

namespace zentik {

namespace {

constexpr const char* colorsProperty = "zentikScoreboardColors";
constexpr const char* themeProperty = "zentikScoreboardTheme";

// The value of `property` on `widget` or its nearest ancestor that has it.
template <class T>
T findAbove(const QWidget* widget, const char* property) {
  // The walk starts at the widget itself and follows parentWidget() across window borders, so a
  // dialog finds the theme through its parent. A property that was not set reads as an invalid
  // QVariant, which moves the walk one level up.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(property);
    if (v.isValid()) return v.value<T>();
  }
  qFatal("%s: no theme is installed above this widget", property);
}

using ColorField = QColor ScoreboardColors::*;
// The order is binding: makeSet() pairs entry i with the i-th literal, so moving an entry here
// means moving its value in both light() and dark(). lerp() walks the same table, and a colour
// field left out of it would stay an invalid QColor in the sets built here.
constexpr std::array<ColorField, 20> colorFields = {
    &ScoreboardColors::background,    &ScoreboardColors::foreground, &ScoreboardColors::muted,
    &ScoreboardColors::accent,        &ScoreboardColors::statusLive, &ScoreboardColors::statusWarning,
    &ScoreboardColors::statusIdle,    &ScoreboardColors::face,       &ScoreboardColors::faceHighlight,
    &ScoreboardColors::faceShade,     &ScoreboardColors::silk,       &ScoreboardColors::silkShade,
    &ScoreboardColors::hit,           &ScoreboardColors::hitShade,   &ScoreboardColors::shadow,
    &ScoreboardColors::halo,          &ScoreboardColors::rim,        &ScoreboardColors::glow,
    &ScoreboardColors::zoneMapLow,    &ScoreboardColors::zoneMapHigh,
};

using SchemeField = QColor ColorScheme::*;
// Used by lerpTheme(). A colour role missing from this table would not fade but jump to the target
// theme's value on the first step.
constexpr std::array<SchemeField, 23> schemeFields = {
    &ColorScheme::primary,          &ColorScheme::onPrimary,
    &ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer,
    &ColorScheme::secondary,        &ColorScheme::onSecondary,
    &ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer,
    &ColorScheme::tertiary,         &ColorScheme::onTertiary,
    &ColorScheme::error,            &ColorScheme::onError,
    &ColorScheme::surface,          &ColorScheme::onSurface,
    &ColorScheme::onSurfaceVariant, &ColorScheme::surfaceContainer,
    &ColorScheme::surfaceContainerHigh, &ColorScheme::outline,
    &ColorScheme::outlineVariant,   &ColorScheme::inverseSurface,
    &ColorScheme::onInverseSurface, &ColorScheme::inversePrimary,
    &ColorScheme::shadow,
};

ColorsRef makeSet(std::array<QRgb, 20> argb) {
  auto set = std::make_shared<ScoreboardColors>();
  // fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would drop:
  // 0x73102030 becomes a colour with alpha 115 of 255.
  for (std::size_t i = 0; i < colorFields.size(); ++i) (*set).*colorFields[i] = QColor::fromRgba(argb[i]);
  return set;
}

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// Active and Inactive get the same colours, so a window that loses the focus does not change its
// look. Disabled differs only for the three text roles set through both() with faint, which is
// onSurface at 38 % opacity.
QPalette paletteFor(const ColorScheme& s) {
  QPalette p;
  auto both = [&](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
    p.setColor(QPalette::Active, role, active);
    p.setColor(QPalette::Inactive, role, active);
    p.setColor(QPalette::Disabled, role, disabled);
  };
  auto same = [&](QPalette::ColorRole role, const QColor& c) { both(role, c, c); };
  const QColor faint = withAlpha(s.onSurface, 0.38);
  same(QPalette::Window, s.surface);
  both(QPalette::WindowText, s.onSurface, faint);
  same(QPalette::Base, s.surfaceContainer);
  same(QPalette::AlternateBase, s.surfaceContainerHigh);
  both(QPalette::Text, s.onSurface, faint);
  same(QPalette::PlaceholderText, s.onSurfaceVariant);
  same(QPalette::Button, s.surfaceContainerHigh);
  both(QPalette::ButtonText, s.onSurface, faint);
  same(QPalette::BrightText, s.onError);
  same(QPalette::Highlight, s.primary);
  same(QPalette::HighlightedText, s.onPrimary);
  same(QPalette::ToolTipBase, s.inverseSurface);
  same(QPalette::ToolTipText, s.onInverseSurface);
  same(QPalette::Link, s.primary);
  same(QPalette::LinkVisited, s.primary);
  same(QPalette::Light, s.surfaceContainerHigh);
  same(QPalette::Midlight, s.outlineVariant);
  same(QPalette::Mid, s.outline);
  same(QPalette::Dark, s.outline);
  same(QPalette::Shadow, s.shadow);
  return p;
}

QPalette lerpPalette(const QPalette& a, const QPalette& b, double t) {
  QPalette p = b;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto role = static_cast<QPalette::ColorRole>(r);
      p.setColor(group, role, lerpColor(a.color(group, role), b.color(group, role), t));
    }
  }
  return p;
}

}  // namespace

const ColorsRef& ScoreboardColors::light() {
  // Halo, rim and glow are white with zero alpha here and white with some alpha in the dark set. A
  // blend between the two therefore changes only their opacity: the rim's alpha goes from 0 to 166
  // and is 83 half way.
  static const ColorsRef set = makeSet({
      0xFFF3F6F8, 0xFF0F1A21, 0xFF566874, 0xFF2E86AB, 0xFF1F8A5B, 0xFFA86E00,
      0xFF7A8790, 0xFF2E2E2E, 0xFF3A3A3A, 0xFF232323, 0xFFF7F7F7, 0xFFC9CED2,
      0xFFF65B4E, 0xFFD9352A, 0x73102030, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
      0x6629B6F6, 0xE629B6F6,
  });
  return set;
}

const ColorsRef& ScoreboardColors::dark() {
  static const ColorsRef set = makeSet({
      0xFF0B0F12, 0xFFEEF3F6, 0xFF8C9BA6, 0xFF5AB1D6, 0xFF3FBF86, 0xFFE0A536,
      0xFF6B7780, 0xFF2E2E2E, 0xFF3A3A3A, 0xFF232323, 0xFFF7F7F7, 0xFFC9CED2,
      0xFFF65B4E, 0xFFD9352A, 0xB3000000, 0x1AFFFFFF, 0xA6FFFFFF, 0x26FFFFFF,
      0x5C4FC3F7, 0xE04FC3F7,
  });
  return set;
}

ColorsRef ScoreboardColors::of(const QWidget* widget) { return findAbove<ColorsRef>(widget, colorsProperty); }

std::shared_ptr<const ScoreboardTheme> themeOf(const QWidget* widget) {
  return findAbove<std::shared_ptr<const ScoreboardTheme>>(widget, themeProperty);
}

ColorsRef ScoreboardColors::lerp(const ColorsRef& other, double t) const {
  // shared_from_this() needs this set to be owned by a shared_ptr already, as the sets from
  // makeSet() are. With another set given, the result is a new object even at t = 0 or 1, so a
  // pointer comparison sees a change.
  if (!other) return shared_from_this();
  auto set = std::make_shared<ScoreboardColors>();
  for (ColorField f : colorFields) (*set).*f = lerpColor(this->*f, (*other).*f, t);
  return set;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  const QRgb x = a.rgba(), y = b.rgba();
  // Rounds to the nearest step, so 10 to 21 at t = 0.5 gives 16. The clamp matters when t leaves 0
  // to 1: 200 to 250 at t = 1.2 would be 260 and becomes 255.
  auto mix = [t](int p, int q) { return std::clamp(static_cast<int>(std::lround(p + (q - p) * t)), 0, 255); };
  return QColor(mix(qRed(x), qRed(y)), mix(qGreen(x), qGreen(y)), mix(qBlue(x), qBlue(y)),
                mix(qAlpha(x), qAlpha(y)));
}

ColorScheme buildColorScheme(QColor seed, Brightness brightness) {
  const Lch s = toLch(seed);
  const bool light = brightness == Brightness::light;
  // The floor of 36 keeps the primary visibly coloured when the seed is close to grey; a stronger
  // seed keeps its own chroma.
  const double primaryChroma = std::max(s.c, 36.0);
  auto p = [&](double t) { return tone(s.h, primaryChroma, t); };
  auto sec = [&](double t) { return tone(s.h, 16, t); };
  // fmod() wraps the hue back into the circle: a seed hue of 330 gives 390, which becomes 30.
  auto ter = [&](double t) { return tone(std::fmod(s.h + 60, 360), 24, t); };
  auto n = [&](double t) { return tone(s.h, 4, t); };
  auto nv = [&](double t) { return tone(s.h, 8, t); };
  // Hue and chroma are fixed here, so the error colour does not follow the seed.
  auto e = [&](double t) { return tone(30, 80, t); };
  // Tones per role: light theme first, dark theme second.
  auto pick = [light](double l, double d) { return light ? l : d; };

  ColorScheme c;
  c.brightness = brightness;
  // Each role and its "on" partner lie far apart in tone to keep text readable: 40 under 100 in
  // the light theme, 80 under 20 in the dark one. Changing one tone means checking its partner.
  c.primary = p(pick(40, 80));
  c.onPrimary = p(pick(100, 20));
  c.primaryContainer = p(pick(90, 30));
  c.onPrimaryContainer = p(pick(10, 90));
  c.secondary = sec(pick(40, 80));
  c.onSecondary = sec(pick(100, 20));
  c.secondaryContainer = sec(pick(90, 30));
  c.onSecondaryContainer = sec(pick(10, 90));
  c.tertiary = ter(pick(40, 80));
  c.onTertiary = ter(pick(100, 20));
  c.error = e(pick(40, 80));
  c.onError = e(pick(100, 20));
  c.surface = n(pick(98, 6));
  c.onSurface = n(pick(10, 90));
  c.onSurfaceVariant = nv(pick(30, 80));
  c.surfaceContainer = n(pick(94, 12));
  c.surfaceContainerHigh = n(pick(92, 17));
  c.outline = nv(pick(50, 60));
  c.outlineVariant = nv(pick(80, 30));
  c.inverseSurface = n(pick(20, 90));
  c.onInverseSurface = n(pick(95, 20));
  // The tones are those of the opposite theme's primary, since this colour goes with the inverse
  // surface, which is dark in the light theme and light in the dark one.
  c.inversePrimary = p(pick(80, 40));
  c.shadow = Qt::black;
  return c;
}

bool TextStyle::tabular() const {
  // A "tnum" entry with value 0 switches the feature off, so its presence alone does not count.
  return std::any_of(features.begin(), features.end(),
                     [](const FontFeature& f) { return f.tag == "tnum" && f.value != 0; });
}

// Colour, line height, features and variations are not carried in the returned QFont; whoever
// draws the text has to apply them separately. The size is kept at 1 or more because
// setPixelSize() rejects zero and below: a size of 0.3 would round to 0.
QFont TextStyle::font() const {
  QFont f(family);
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

TextStyle TextStyle::withColor(QColor c) const {
  TextStyle s = *this;
  s.color = c;
  return s;
}

TextStyle TextStyle::withSize(double sz) const {
  TextStyle s = *this;
  s.size = sz;
  return s;
}

TextStyle brandStyle(QColor color, int weight, double size, BrandStyleOptions options) {
  TextStyle s;
  s.family = brandFontFamily;
  s.color = color;
  s.size = size;
  s.weight = weight;
  s.letterSpacing = options.letterSpacing;
  if (options.tabular) s.features.push_back({"tnum", 1});
  s.variations = ZentikBrand::weight(weight);
  return s;
}

TextStyle scoreStyle(QColor color) {
  TextStyle s;
  s.family = scoreFontFamily;
  s.color = color;
  s.size = 480;
  s.weight = 700;
  s.height = 1.0;
  s.features.push_back({"tnum", 1});
  return s;
}

ScoreboardTheme buildTheme(Brightness brightness) {
  ScoreboardTheme t;
  t.brightness = brightness;
  t.colors = brightness == Brightness::dark ? ScoreboardColors::dark() : ScoreboardColors::light();
  const ScoreboardColors& c = *t.colors;
  t.scheme = buildColorScheme(QColor::fromRgba(themeSeedColor), brightness);
  // These overrides have to come before paletteFor(), which copies the scheme's colours; set
  // later, they would be missing from the palette. The other roles keep their seed tones.
  t.scheme.primary = c.accent;
  t.scheme.surface = c.background;
  t.scheme.onSurface = c.foreground;
  t.scheme.onSurfaceVariant = c.muted;
  t.scaffoldBackground = c.background;
  t.fontFamily = brandFontFamily;
  t.iconTheme = {28, c.muted};
  t.tooltipStyle = brandStyle(t.scheme.onInverseSurface, 500, 16);
  t.palette = paletteFor(t.scheme);
  return t;
}

ScoreboardTheme lerpTheme(const ScoreboardTheme& from, const ScoreboardTheme& to, double t) {
  // Starting from a copy of the target means that brightness, fonts and sizes switch at once, even
  // at t = 0, while the colours below move gradually. from.colors must not be null.
  ScoreboardTheme r = to;
  r.colors = from.colors->lerp(to.colors, t);
  for (SchemeField f : schemeFields) r.scheme.*f = lerpColor(from.scheme.*f, to.scheme.*f, t);
  r.scaffoldBackground = lerpColor(from.scaffoldBackground, to.scaffoldBackground, t);
  r.iconTheme.color = lerpColor(from.iconTheme.color, to.iconTheme.color, t);
  r.tooltipStyle.color = lerpColor(from.tooltipStyle.color, to.tooltipStyle.color, t);
  r.palette = lerpPalette(from.palette, to.palette, t);
  return r;
}

QPalette dialogPalette(const ScoreboardTheme& theme) {
  QPalette p = theme.palette;
  p.setColor(QPalette::Window, theme.scheme.surfaceContainerHigh);
  p.setColor(QPalette::ButtonText, theme.colors->accent);
  return p;
}

// The colour goes into all palette groups, so disabled text gets it too. Roles set on a widget
// itself win over those inherited from its parent, so the caller has to call this again after a
// theme change.
void setTextColor(QWidget* widget, const QPalette& base, const QColor& color) {
  QPalette p = base;
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  widget->setPalette(p);
}

void installTheme(QWidget* root, const ScoreboardTheme& theme) {
  // Both properties are stored before setPalette(), which can deliver PaletteChange at once; a
  // widget looking up its colours in that handler must already find the new set.
  root->setProperty(colorsProperty, QVariant::fromValue(theme.colors));
  root->setProperty(themeProperty,
                    QVariant::fromValue(std::shared_ptr<const ScoreboardTheme>(std::make_shared<ScoreboardTheme>(theme))));
  // Has to be compared before the next line overwrites the root's palette.
  const bool paletteChanges = !(root->palette() == theme.palette);
  root->setPalette(theme.palette);
  QFont font(theme.fontFamily);
  font.setPixelSize(14);
  root->setFont(font);
  // Tooltip palette and font are application-wide, so the last theme installed decides them for
  // every window.
  QToolTip::setPalette(theme.palette);
  QToolTip::setFont(theme.tooltipStyle.font());
  // setPalette tells the widgets below only when a colour role changed, and
  // skips widgets (such as dialogs) that keep a palette of their own; the
  // colour set is news for all of them.
  QEvent changed(QEvent::PaletteChange);
  if (!paletteChanges) QCoreApplication::sendEvent(root, &changed);
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // Sending by hand only where Qt did not avoid a second repaint. A child in the same window
    // without its own palette is left to Qt when the palette changed; a dialog, being its own
    // window, gets the event here.
    const bool toldByQt = paletteChanges && w->window() == root->window() && !w->testAttribute(Qt::WA_SetPalette);
    if (!toldByQt) QCoreApplication::sendEvent(w, &changed);
  }
}

}  // namespace zentik
