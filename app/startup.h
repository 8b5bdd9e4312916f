#pragma once
// The module's start-up steps that need no screen: what its command line
// asks for, and the root scope of a run.
//
//   const ModuleOptions options = parseModuleArguments(arguments);
//   auto root = startModule(options, defaultPreferencesPath());
//
// The screen is built on top of that by the root view (app/root_view.h).

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/connection/auto_connector.h"
#include "platform/runtime/providers.h"

namespace zentik {

// What the module takes from its command line. Arguments it does not know
// are left for others.
struct ModuleOptions {
  // --hub-port PATH[=SERIAL], as often as there are Hubs: use these ports,
  // in this order, as the Hubs' (see fixedPortDiscovery) instead of the USB
  // search.
  std::vector<std::string> hubPorts;
};
ModuleOptions parseModuleArguments(const std::vector<std::string>& arguments);

// "PATH[=SERIAL]": a search that finds this one port, with that USB serial
// number (empty when none is given), while the path leads to a device, and
// nothing else. For a simulated Hub on a pseudo-terminal, which has no USB
// identity to be found by. Another device on the path (a new pseudo-terminal
// behind the same link) counts as a new port: the old one is first reported
// gone, so a device rejected there does not keep the next one away.
SerialAutoConnector::DiscoverPorts fixedPortDiscovery(const std::string& spec);
// Several at once: each port of `specs` that is there, in their order.
SerialAutoConnector::DiscoverPorts fixedPortDiscovery(const std::vector<std::string>& specs);

// The run's root scope: opens the preferences store at `preferencesPath`
// with the four settings keys (every stored value is in memory when this
// returns), registers the licences of the core library and of the module
// (each text is read only when the licences are collected) and builds the
// scope with the store in place and the Hub searched for as `options` say.
std::unique_ptr<ProviderContainer> startModule(const ModuleOptions& options, const QString& preferencesPath);

}  // namespace zentik
