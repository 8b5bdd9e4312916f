#pragma once
// The brand fonts' licences, for the licence page.

#include <functional>
#include <string>

#include "platform/asset_bundle.h"
#include "platform/license_registry.h"

namespace zentik {

// Adds one collector that yields, when the licences are collected, the Inter
// licence and then the Saira Condensed licence, each read just before it is
// produced from the core library's assets.
void registerZentikLicenses(LicenseRegistry& registry = LicenseRegistry::instance(),
                            std::function<AssetBundle()> bundle = defaultAssetBundle);

// A text asset of the core library: "packages/zentik_core/" + path.
std::string _readCoreTextAsset(const AssetBundle& bundle, const std::string& path);

}  // namespace zentik
