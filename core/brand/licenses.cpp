/*
 * Builds lazy licence collectors: registering one stores only names, paths and callbacks, and the
 * texts are read when a sink runs it.
 */
#include "core/brand/licenses.h"

namespace zentik {

namespace {

// A text asset of the core library.
std::string readCoreTextAsset(const AssetBundle& bundle, const std::string& path) {
  return bundle.loadString("packages/zentik_core/" + path);
}

}  // namespace

LicenseCollector licenseAssets(std::vector<LicenseAsset> entries,
                               std::function<std::string(const std::string& asset)> read) {
  // The collector owns its entries and reader because it can outlive this call.
  return [entries = std::move(entries), read = std::move(read)](const LicenseSink& sink) {
    for (const LicenseAsset& e : entries) {
      // When the sink returns false, the next text is never read.
      if (!sink(LicenseEntry{{e.package}, licenseParagraphs(read(e.asset))})) return;
    }
  };
}

void registerZentikLicenses(LicenseRegistry& registry, std::function<AssetBundle()> bundle) {
  // bundle is called once per text read, not at registration.
  registry.addLicense(licenseAssets(
      {
          {"Inter (font)", "assets/fonts/LICENSE.txt"},
          {"Saira Condensed (font)", "assets/fonts/SairaCondensed-OFL.txt"},
      },
      [bundle](const std::string& path) { return readCoreTextAsset(bundle(), path); }));
}

}  // namespace zentik
