/*
 * Fonts go first; if they throw, the icons are not loaded.
 */
#include "app/ui/ui_assets.h"

#include "app/ui/fonts.h"
#include "app/ui/widgets/material_icon.h"

namespace zentik {

void loadUiAssets(const AssetBundle& bundle) {
  registerFonts(bundle);
  checkMaterialIcons(bundle);
}

}  // namespace zentik
