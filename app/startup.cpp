#include "app/startup.h"

#include <algorithm>

#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/startup_internal.h"
#include "core/brand/licenses.h"
#include "core/transport/port_presence.h"
#include "platform/resources/asset_bundle.h"
#include "platform/qt/file_preferences_store.h"

namespace zentik {

void registerAppLicenses(LicenseRegistry& registry) {
  std::vector<LicenseAsset> entries{
      {"Saira Condensed (font)", "assets/fonts/SairaCondensed-OFL.txt"},
      {"Material Icons (icons)", "assets/icons/material/LICENSE.txt"},
  };
  for (LicenseAsset& library : bundledLibraryLicenses()) entries.push_back(std::move(library));
  registry.addLicense(
      licenseAssets(std::move(entries), [](const std::string& path) { return defaultAssetBundle().loadString(path); }));
}

std::unique_ptr<ProviderContainer> startModule(const ModuleOptions& options, const QString& preferencesPath) {
  std::vector<Override> overrides{
      preferencesProvider.overrideWithValue(FilePreferencesStore::open(preferencesPath, settingsKeys()))};
  registerZentikLicenses();
  registerAppLicenses();
  if (!options.hubPorts.empty()) {
    overrides.push_back(discoverPortsProvider.overrideWithValue(fixedPortDiscovery(options.hubPorts)));
  }
  return std::make_unique<ProviderContainer>(std::move(overrides));
}

SerialAutoConnector::DiscoverPorts fixedPortDiscovery(const std::string& spec) {
  const auto eq = spec.find('=');
  DiscoveredPort port{spec.substr(0, eq), eq == std::string::npos ? "" : spec.substr(eq + 1)};
  // The connector tells ports apart by path and serial, which never change
  // here, and keeps a rejected port aside until a scan no longer finds it. So
  // when another device has taken the path since the last report, the port
  // is reported absent once, as a real port is between unplug and plug: a
  // Hub started where a foreign device was is then tried, not ignored.
  auto reported = std::make_shared<std::optional<std::string>>();
  return [port, reported](UsbDeviceSpec) {
    const auto device = devicePresentAt(port.path);
    const bool replaced = device && *reported && *reported != device;
    *reported = replaced ? std::nullopt : device;
    std::vector<DiscoveredPort> found;
    if (*reported) found.push_back(port);
    return Future<std::vector<DiscoveredPort>>::value(std::move(found));
  };
}

SerialAutoConnector::DiscoverPorts fixedPortDiscovery(const std::vector<std::string>& specs) {
  if (specs.size() == 1) return fixedPortDiscovery(specs.front());
  std::vector<SerialAutoConnector::DiscoverPorts> each;
  for (const std::string& spec : specs) each.push_back(fixedPortDiscovery(spec));
  // Each answers at once (it only looks at its path).
  return [each](UsbDeviceSpec usb) {
    std::vector<DiscoveredPort> found;
    for (const auto& discover : each) {
      const Future<std::vector<DiscoveredPort>> one = discover(usb);
      for (const DiscoveredPort& port : one.get()) found.push_back(port);
    }
    return Future<std::vector<DiscoveredPort>>::value(std::move(found));
  };
}

ModuleOptions parseModuleArguments(const std::vector<std::string>& arguments) {
  ModuleOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    std::string port;
    if (a == "--hub-port" && i + 1 < arguments.size()) {
      port = arguments[++i];
    } else if (a.starts_with("--hub-port=")) {
      port = a.substr(std::string("--hub-port=").size());
    }
    if (!port.empty() && std::find(options.hubPorts.begin(), options.hubPorts.end(), port) == options.hubPorts.end()) {
      options.hubPorts.push_back(std::move(port));
    }
  }
  return options;
}

}  // namespace zentik
