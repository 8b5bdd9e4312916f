#include "app/entry.h"

#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "core/brand/licenses.h"
#include "platform/asset_bundle.h"
#include "platform/qt/file_preferences_store.h"

namespace zentik {

void _registerScoreFontLicense(LicenseRegistry& registry) {
  registry.addLicense([](const LicenseSink& sink) {
    const auto text = defaultAssetBundle().loadString("assets/fonts/SairaCondensed-OFL.txt");
    sink(LicenseEntry{{"Saira Condensed (font)"}, licenseParagraphs(text)});
  });
}

std::unique_ptr<ProviderContainer> startModule(std::shared_ptr<PreferencesStore> store) {
  registerZentikLicenses();
  _registerScoreFontLicense();
  return std::make_unique<ProviderContainer>(std::vector<Override>{preferencesProvider.overrideWithValue(store)});
}

std::unique_ptr<ProviderContainer> startModule(const QString& preferencesPath) {
  auto keys = settingsKeys();
  return startModule(FilePreferencesStore::open(preferencesPath, std::vector<std::string>(keys.begin(), keys.end())));
}

ProviderSubscription keepAwakeWhileHubPresent(ProviderContainer& root, std::shared_ptr<WakeLock> wakeLock) {
  return root.listenSelected(
      scoreboardProvider, [](const ScoreboardState& s) { return s.link != HubLink::searching; },
      [wakeLock](bool, bool present) { unawaited(wakeLock->toggle(present)); });
}

}  // namespace zentik
