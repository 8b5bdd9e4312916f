#pragma once
// The brand fonts, registered with Qt's font database from the asset folder
// at start-up: Inter 400/500/600/700 (the core library's font, under
// "packages/zentik_core/assets/fonts/") and Saira Condensed 700 (the score
// numerals, under "assets/fonts/").
//
// Qt picks a fallback font without a word when a family is missing, so the
// registration checks each file itself: a missing file, one Qt cannot load,
// or one that declares another family stops start-up with an AssetError that
// names it. The files' bytes are kept for text that is shaped with OpenType
// features (tabular_text.h), which Qt's own text layout cannot apply.

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/resources/asset_bundle.h"

namespace zentik {

struct FontAsset {
  const char* asset;  // asset name
  const char* family;  // family the file declares
  int weight;
};

// The five font files, in registration order.
const std::vector<FontAsset>& brandFontAssets();

// Registers every brand font from `bundle` (once per asset folder; a second
// call for the same folder does nothing). Throws AssetError naming the first font that fails.
void registerFonts(const AssetBundle& bundle = defaultAssetBundle());

// The bytes of the registered file of `family` nearest to `weight`. Asking
// before registerFonts() or for a family that is not a brand font is a
// programming error and stops the program with a message.
const QByteArray& fontData(const QString& family, int weight);

}  // namespace zentik
