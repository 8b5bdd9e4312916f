#pragma once
// The brand fonts' licences, for the licence page, and the way any part of
// the program registers licence texts that ship as its assets.

#include <functional>
#include <string>
#include <vector>

#include "platform/resources/asset_bundle.h"
#include "platform/resources/license_registry.h"

namespace zentik {

// A package whose licence is a plain-text asset.
struct LicenseAsset {
  std::string package;  // as the licence page lists it, "Inter (font)"
  std::string asset;    // the text's asset path
};

// One collector that yields the entries in order, each text read by `read`
// (given the asset path) only just before its entry is produced, and stops
// as soon as the page wants no more. A text that cannot be read ends the
// collection with read's error.
LicenseCollector licenseAssets(std::vector<LicenseAsset> entries,
                               std::function<std::string(const std::string& asset)> read);

// Adds one collector that yields, when the licences are collected, the Inter
// licence and then the Saira Condensed licence, each read just before it is
// produced from the core library's assets.
void registerZentikLicenses(LicenseRegistry& registry = LicenseRegistry::instance(),
                            std::function<AssetBundle()> bundle = defaultAssetBundle);

}  // namespace zentik
