#include "core/brand/licenses.h"

namespace zentik {

std::string _readCoreTextAsset(const AssetBundle& bundle, const std::string& path) {
  return bundle.loadString("packages/zentik_core/" + path);
}

void registerZentikLicenses(LicenseRegistry& registry, std::function<AssetBundle()> bundle) {
  registry.addLicense([bundle](const LicenseSink& sink) {
    const struct {
      const char* package;
      const char* asset;
    } entries[] = {
        {"Inter (font)", "assets/fonts/LICENSE.txt"},
        {"Saira Condensed (font)", "assets/fonts/SairaCondensed-OFL.txt"},
    };
    const AssetBundle assets = bundle();
    for (const auto& e : entries) {
      if (!sink(LicenseEntry{{e.package}, licenseParagraphs(_readCoreTextAsset(assets, e.asset))})) return;
    }
  });
}

}  // namespace zentik
