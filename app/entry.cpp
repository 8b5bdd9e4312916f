/*
 * Builds the root scope the scoreboard runs in and ties the screen wake lock to the Hub link. Both
 * startModule overloads register the licences and then put the preferences store into a new scope.
 * The caller owns that scope and hands it to keepAwakeWhileHubPresent afterwards.
 */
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

namespace {

void registerFontLicenses() {
  registerZentikLicenses();
  _registerScoreFontLicense();
}

std::unique_ptr<ProviderContainer> rootScope(std::shared_ptr<PreferencesStore> store) {
  return std::make_unique<ProviderContainer>(std::vector<Override>{preferencesProvider.overrideWithValue(store)});
}

}  // namespace

std::unique_ptr<ProviderContainer> startModule(std::shared_ptr<PreferencesStore> store) {
  registerFontLicenses();
  return rootScope(std::move(store));
}

std::unique_ptr<ProviderContainer> startModule(const QString& preferencesPath) {
  // Licences first, then the store: the order of the module's start.
  registerFontLicenses();
  return rootScope(FilePreferencesStore::open(preferencesPath, settingsKeys()));
}

ProviderSubscription keepAwakeWhileHubPresent(ProviderContainer& root, std::shared_ptr<WakeLock> wakeLock) {
  // The selector reduces the state to one bool, so going from waitingForPad to live keeps it true
  // and does not toggle the lock again. The callback holds its own share of wakeLock.
  return root.listenSelected(
      scoreboardProvider, [](const ScoreboardState& s) { return s.link != HubLink::searching; },
      [wakeLock](bool, bool present) { unawaited(wakeLock->toggle(present)); });
}

}  // namespace zentik
