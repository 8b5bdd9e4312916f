#pragma once
// The module's start-up steps that need no screen, and the wake-lock rule of
// the root view.

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/connection/auto_connector.h"

#include "platform/license_registry.h"
#include "platform/preferences_store.h"
#include "platform/providers.h"
#include "platform/wake_lock.h"

namespace zentik {

// Adds the licences of what the application ships beside the core library:
// its own copy of the Saira Condensed licence, then the Material icons'
// (Apache 2.0). Each text is read only when the licences are collected.
void _registerAppLicenses(LicenseRegistry& registry = LicenseRegistry::instance());

// Registers the licences, opens the preferences store at `preferencesPath`
// with the four settings keys (every stored value is in memory when this
// returns) and builds the root scope with the store in place.
std::unique_ptr<ProviderContainer> startModule(const QString& preferencesPath);

// The same with a store the caller opened, and any further overrides of the
// root scope.
std::unique_ptr<ProviderContainer> startModule(std::shared_ptr<PreferencesStore> store,
                                               std::vector<Override> moreOverrides = {});

// "PATH[=SERIAL]": a search that finds this one port, with that USB serial
// number (empty when none is given), while the path leads to a device, and
// nothing else. For a simulated Hub on a pseudo-terminal, which has no USB
// identity to be found by. Another device on the path (a new pseudo-terminal
// behind the same link) counts as a new port: the old one is first reported
// gone, so a device rejected there does not keep the next one away.
SerialAutoConnector::DiscoverPorts fixedPortDiscovery(const std::string& spec);

// What the module takes from its command line. Arguments it does not know
// are left for others.
struct ModuleOptions {
  // --hub-port PATH[=SERIAL]: use this port as the Hub's, see fixedPortDiscovery.
  std::optional<std::string> hubPort;
};
ModuleOptions parseModuleArguments(const std::vector<std::string>& arguments);

// Creates the scoreboard (and so starts the Hub search) and holds the screen
// wake lock while a Hub is present: taken when the link leaves `searching`,
// released when it returns there. The initial state does not touch it.
ProviderSubscription keepAwakeWhileHubPresent(ProviderContainer& root, std::shared_ptr<WakeLock> wakeLock);

}  // namespace zentik
