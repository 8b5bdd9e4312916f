#pragma once
// Everything the screens draw from the asset folder, loaded at start-up
// before the first screen is built: the brand fonts (fonts.h) and every
// Material icon in use (widgets/material_icon.h). A missing or refused file
// stops start-up with an AssetError that names it, rather than a screen
// drawn in a fallback font or with a blank where an icon should be.

#include "platform/resources/asset_bundle.h"

namespace zentik {

// Registers the fonts, then loads the icons. Throws AssetError naming the
// first file that is missing or refused.
void loadUiAssets(const AssetBundle& bundle = defaultAssetBundle());

}  // namespace zentik
