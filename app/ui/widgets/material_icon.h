#pragma once
// Material icons by name and style, drawn from the icon SVGs in the asset
// folder ("assets/icons/material/<style>/<name>.svg") in one colour, the way
// an icon font would draw them.
//
// Every icon in use is one filled path in a 24 × 24 view box, so the files
// are read as just that: the path data goes through our own path parser
// (platform/resources/svg_path.h) and is drawn as a vector path, sharp at every size
// and device pixel ratio. A file of any other shape (more elements, a
// transform, a fill rule, a style, another view box) is refused, because it
// would not be drawn as its author meant.
//
// Only the icons listed in materialIconsUsed() are copied into the asset
// folder at build time; checkMaterialIcons() loads them all at start-up, so
// a missing or refused one stops the program with its name rather than
// showing a blank. Each file is parsed once per run and kept.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resources/asset_bundle.h"

class QPainter;

namespace zentik {

enum class IconStyle { round, outlined };

struct MaterialIcon {
  const char* name;
  IconStyle style;
  bool operator==(const MaterialIcon& o) const;
  // "assets/icons/material/round/usb.svg"
  std::string assetName() const;
};

namespace icons {
inline constexpr MaterialIcon usb{"usb", IconStyle::round};
inline constexpr MaterialIcon usbOff{"usb_off", IconStyle::round};
inline constexpr MaterialIcon bluetoothSearching{"bluetooth_searching", IconStyle::round};
inline constexpr MaterialIcon adjust{"adjust", IconStyle::round};
inline constexpr MaterialIcon openInNew{"open_in_new", IconStyle::round};
inline constexpr MaterialIcon restartAlt{"restart_alt", IconStyle::round};
inline constexpr MaterialIcon fullscreen{"fullscreen", IconStyle::round};
inline constexpr MaterialIcon fullscreenExit{"fullscreen_exit", IconStyle::round};
inline constexpr MaterialIcon trackChanges{"track_changes", IconStyle::round};
inline constexpr MaterialIcon check{"check", IconStyle::round};
inline constexpr MaterialIcon expandMore{"expand_more", IconStyle::round};
inline constexpr MaterialIcon arrowBack{"arrow_back", IconStyle::round};
inline constexpr MaterialIcon moreVert{"more_vert", IconStyle::round};
inline constexpr MaterialIcon volumeUp{"volume_up", IconStyle::outlined};
inline constexpr MaterialIcon volumeOff{"volume_off", IconStyle::outlined};
inline constexpr MaterialIcon lightMode{"light_mode", IconStyle::outlined};
inline constexpr MaterialIcon darkMode{"dark_mode", IconStyle::outlined};
inline constexpr MaterialIcon looksOne{"looks_one", IconStyle::outlined};
inline constexpr MaterialIcon settings{"settings", IconStyle::outlined};
inline constexpr MaterialIcon assessment{"assessment", IconStyle::outlined};
}  // namespace icons

// Every icon the screens draw (the build copies exactly these).
const std::vector<MaterialIcon>& materialIconsUsed();

// The side of the view box every icon is drawn in.
inline constexpr double iconViewBox = 24;

// The outline of an icon file's one path, in view-box units (non-zero fill).
// Throws AssetError naming `name` and saying what is wrong when the file is
// not well-formed XML or not a single-path icon: an <svg> with at most
// width and height of 24 and a viewBox of "0 0 24 24", holding exactly one
// <path> whose only attribute is valid, non-empty path data.
QPainterPath parseMaterialIcon(const std::string& name, const std::vector<std::uint8_t>& bytes);

// Loads every used icon from `bundle` and keeps it; throws AssetError naming
// the first icon that is missing or refused.
void checkMaterialIcons(const AssetBundle& bundle = defaultAssetBundle());

// Draws `icon` filling `rect` (icons are square) in `color`. An icon not yet
// loaded is loaded from the default asset bundle (AssetError if missing).
void paintMaterialIcon(QPainter& painter, const QRectF& rect, const MaterialIcon& icon, const QColor& color);

// The icon as an image of `size` × `size` device pixels, tinted `color`.
QImage renderMaterialIcon(const MaterialIcon& icon, int size, const QColor& color);

// A QIcon for buttons and menus that draws `icon` sharp at every size in
// `color`, and at 38 % opacity when disabled.
QIcon materialQIcon(const MaterialIcon& icon, const QColor& color);

}  // namespace zentik
