#pragma once
// Internal to the module's start-up (startup.cpp) and to the tests that put
// its parts together on their own. Nothing else of the program includes this.

#include <vector>

#include "core/brand/licenses.h"
#include "platform/resources/license_registry.h"

namespace zentik {

// Adds the licences of what the module ships beside the core library: its
// own copy of the Saira Condensed licence, the Material icons' (Apache 2.0),
// then those of bundledLibraryLicenses. Each text is read only when the
// licences are collected.
void registerAppLicenses(LicenseRegistry& registry = LicenseRegistry::instance());

// The libraries the build carries rather than takes from the system, each
// licence text an asset: on Windows Qt (LGPL-3.0 with the GPL-3.0 it builds
// on, and where its source is), the third-party code compiled into Qt, and
// HarfBuzz; none on Linux. Made by the build (cmake/Assets.cmake).
std::vector<LicenseAsset> bundledLibraryLicenses();

}  // namespace zentik
