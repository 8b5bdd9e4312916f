#pragma once
// Internal to the module's start-up (startup.cpp) and to the tests that put
// its parts together on their own. Nothing else of the program includes this.

#include "platform/resources/license_registry.h"

namespace zentik {

// Adds the licences of what the module ships beside the core library: its
// own copy of the Saira Condensed licence, then the Material icons' (Apache
// 2.0). Each text is read only when the licences are collected.
void registerAppLicenses(LicenseRegistry& registry = LicenseRegistry::instance());

}  // namespace zentik
