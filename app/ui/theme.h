#pragma once
// The scoreboard's light and dark themes: one fixed colour set per theme, the
// colour scheme and palette built from it, and the two text styles of the
// brand (Inter for ordinary text, Saira Condensed for the score numerals).
//
// A colour set has no value equality: two sets are the same only when they
// are the same object, so every replacement (a theme switch, each frame of
// the switch's animation) is a change that repaints. Sets travel as
// `ColorsRef` (a shared, immutable object) and are compared by pointer.
//
// The theme in force reaches widgets through their ancestors: the root view
// calls installTheme() on itself, and every widget below looks the colours
// up with ScoreboardColors::of(this). installTheme() always tells the
// widgets below with a QEvent::PaletteChange, so a widget that paints from
// the colour set repaints on that event.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/brand/brand.h"

class QWidget;

namespace zentik {

class ScoreboardColors;
using ColorsRef = std::shared_ptr<const ScoreboardColors>;

class ScoreboardColors : public std::enable_shared_from_this<ScoreboardColors> {
 public:
  QColor background;     // window background; behind the full-screen bar
  QColor foreground;     // ordinary text, logo, base of the score number
  QColor muted;          // icons, shot line, hints, secondary text
  QColor accent;         // quarter name, shot number emphasis, link
  QColor statusLive;     // dot: "Pad connected"
  QColor statusWarning;  // dot: "Pad not connected", "Device not recognised"
  QColor statusIdle;     // dot: "No Hub"
  QColor face;           // target face, gradient stop at 0.7
  QColor faceHighlight;  // target face, gradient centre
  QColor faceShade;      // target face, gradient edge
  QColor silk;           // markings (top), flash, the lit zone's white
  QColor silkShade;      // markings (bottom)
  QColor hit;            // lit zone (top), ripples, popping number's tint
  QColor hitShade;       // lit zone (bottom)
  QColor shadow;         // drop shadow under the target
  QColor halo;           // wide halo around the target
  QColor rim;            // tight glow on the target's edge
  QColor glow;           // soft glow on the target's edge
  // The zone map: a zone hit once is tinted zoneMapLow, the most-hit zone
  // zoneMapHigh, the others in between. Both lie on the target's face,
  // which is the same in both themes, and must stay apart from `hit`, so
  // that the lit zone still stands out over the map.
  QColor zoneMapLow;
  QColor zoneMapHigh;

  // The two constant sets: the same object on every call.
  static const ColorsRef& light();
  static const ColorsRef& dark();

  // The set of the theme installed on `widget` or its nearest ancestor that
  // has one. Asking where no theme is installed is a programming error and
  // stops the program with a message.
  static ColorsRef of(const QWidget* widget);

  // A new set, each field interpolated channel by channel (alpha, red, green,
  // blue; linear, rounded, clamped) from this set (t = 0) to `other` (t = 1).
  // Without `other`, this set itself.
  ColorsRef lerp(const ColorsRef& other, double t) const;

  // Identity only: compare ColorsRef pointers.
  bool operator==(const ScoreboardColors&) const = delete;
};

// Interpolates two colours channel by channel, as lerp() does for each field.
QColor lerpColor(const QColor& a, const QColor& b, double t);

enum class Brightness { light, dark };

// The colour roles the screens use besides the colour set. The four overrides
// (primary, surface, onSurface, onSurfaceVariant) come from the colour set;
// the rest are tones of the seed colour's hue (see buildColorScheme).
struct ColorScheme {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary;
  QColor error, onError;
  QColor surface, onSurface, onSurfaceVariant;
  QColor surfaceContainer, surfaceContainerHigh;
  QColor outline, outlineVariant;
  QColor inverseSurface, onInverseSurface, inversePrimary;
  QColor shadow;
};

// The seed of both themes' colour schemes.
inline constexpr QRgb themeSeedColor = 0xFF2E86AB;

// A scheme from `seed`: tonal palettes in CIE L*C*h, the primary at the
// seed's hue and chroma, secondary and neutral at lower chroma, tertiary 60°
// round the hue circle; tones follow the usual light/dark role table.
ColorScheme buildColorScheme(QColor seed, Brightness brightness);

// A text style as a value; text painting turns it into a QFont, a colour and
// the OpenType features it shapes with.
struct FontFeature {
  std::string tag;  // four letters, e.g. "tnum"
  int value = 1;
  bool operator==(const FontFeature&) const = default;
};

struct TextStyle {
  QString family;
  QColor color;
  double size = 14;  // logical pixels
  int weight = 400;  // 100 to 900
  double letterSpacing = 0;
  std::optional<double> height;  // line height as a multiple of size; none: the font's own
  std::vector<FontFeature> features;
  std::vector<FontVariation> variations;

  bool tabular() const;
  // The font to set the text in (pixel size rounded; letter spacing absolute).
  QFont font() const;
  TextStyle withColor(QColor c) const;
  TextStyle withSize(double s) const;
};

// The family names the registered font files declare (the web build of
// Saira Condensed names its family "Saira Condensed Condensed").
inline const QString brandFontFamily = QStringLiteral("Inter");
inline const QString scoreFontFamily = QStringLiteral("Saira Condensed Condensed");

struct BrandStyleOptions {
  double letterSpacing = 0;
  bool tabular = false;
};
// Ordinary text: Inter at `weight`, its "wght" axis set to the same value.
TextStyle brandStyle(QColor color, int weight, double size, BrandStyleOptions options = {});
// The score numerals: Saira Condensed 700 at 480, tabular, line height 1.0.
TextStyle scoreStyle(QColor color);

struct IconThemeData {
  double size = 28;
  QColor color;
};

struct ScoreboardTheme {
  Brightness brightness = Brightness::light;
  ColorsRef colors;
  ColorScheme scheme;
  QColor scaffoldBackground;
  QString fontFamily;
  IconThemeData iconTheme;
  TextStyle tooltipStyle;
  // The scheme as a Qt palette, for standard widgets (dialogs, buttons, menus).
  QPalette palette;
};

ScoreboardTheme buildTheme(Brightness brightness);

// The theme part way between two themes, as the root view shows it during
// its 200 ms switch: colours (set, scheme and palette) interpolated at `t`,
// everything else taken from `to`.
ScoreboardTheme lerpTheme(const ScoreboardTheme& from, const ScoreboardTheme& to, double t);

// Makes `theme` the one in force on `root` and below: stores its colour set
// for ScoreboardColors::of, sets the palette and the default font, and sends
// every widget below a QEvent::PaletteChange (even when the palette happened
// to be equal) so that custom painting picks up the new colour set.
void installTheme(QWidget* root, const ScoreboardTheme& theme);

// The palette of a dialog: the scheme's high surface container behind it,
// its buttons' text in the accent colour.
QPalette dialogPalette(const ScoreboardTheme& theme);
// Gives `widget` the palette `base` with its text roles in `color`.
void setTextColor(QWidget* widget, const QPalette& base, const QColor& color);

// The whole theme installed on `widget` or its nearest ancestor that has one
// (for the scheme's colours); the same rules as ScoreboardColors::of.
std::shared_ptr<const ScoreboardTheme> themeOf(const QWidget* widget);

}  // namespace zentik
