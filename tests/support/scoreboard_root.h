#pragma once
// A root scope for tests of the screens: the real scoreboard, settings and
// session, with the serial boundary, the store, the sound and the host's
// full-screen request faked, and the session's journals in a folder of the
// test's own. Header only: the support library itself has no Qt.

#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "app/service/full_screen.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/service/shot_sound.h"
#include "app/session/session_notifier.h"
#include "tests/support/fake_link.h"
#include "tests/support/memory_preferences_store.h"

namespace zentik::testing {

struct SilentSound : ShotSoundPlatform {
  Future<void> prepare() override { return Future<void>::done(); }
  Future<void> playCentre() override { return Future<void>::done(); }
  bool deviceMissing() const override { return missing; }
  bool missing = false;  // what a centre hit finds
};

// Notes what the host was asked.
struct RecordingFullScreen : FullScreenPlatform {
  std::vector<bool> requests;
  Future<void> setFullScreen(bool on) override {
    requests.push_back(on);
    return Future<void>::done();
  }
};

struct ScoreboardRoot {
  explicit ScoreboardRoot(std::map<std::string, MemoryPreferencesStore::Value> stored = {})
      : ScoreboardRoot(std::make_shared<MemoryPreferencesStore>(settingsKeys(), std::move(stored))) {}
  // With another store, a settings file for one; `store` is then null. The
  // journals go to `sessionsFolder` when one is given.
  explicit ScoreboardRoot(std::shared_ptr<PreferencesStore> preferences, std::filesystem::path sessionsFolder = {})
      : store(std::dynamic_pointer_cast<MemoryPreferencesStore>(preferences)),
        scope(std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(preferences),
            discoverPortsProvider.overrideWithValue(discoverWith(discovery)),
            createTransportProvider.overrideWithValue(createWith(transports)),
            shotSoundProvider.overrideWithValue(sound),
            fullScreenPlatformProvider.overrideWithValue(fullScreen),
            sessionsFolderProvider.overrideWithValue(sessionsFolder.empty()
                                                         ? std::filesystem::path(sessions.path().toStdString())
                                                         : sessionsFolder),
        })) {}

  ~ScoreboardRoot() {
    transports->settle();
    scope.reset();
  }

  // A Hub appears and sends one frame: the link is live once `clock` has
  // let the scan and the burst gap pass.
  void plugInHub(const DiscoveredPort& port = {"/dev/ttyACM0", "Z1"}) { discovery->setPorts({port}); }
  void send(std::uint32_t count, int raw) { transports->last()->push(encodeHubFrame(count, raw)); }
  void unplug() {
    discovery->setPorts({});
    transports->last()->disconnect();
  }

  ProviderContainer& operator*() { return *scope; }

  // First, so that it is there for the scope and goes after it.
  QTemporaryDir sessions;
  std::shared_ptr<MemoryPreferencesStore> store;
  std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
  std::shared_ptr<FakeTransportFactory> transports = std::make_shared<FakeTransportFactory>();
  std::shared_ptr<RecordingFullScreen> fullScreen = std::make_shared<RecordingFullScreen>();
  std::shared_ptr<SilentSound> sound = std::make_shared<SilentSound>();
  std::unique_ptr<ProviderContainer> scope;
};

}  // namespace zentik::testing
