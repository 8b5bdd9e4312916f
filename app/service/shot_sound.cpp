#include "app/service/shot_sound.h"

#include <exception>
#include <iostream>
#include <string>
#include <utility>

namespace zentik {

namespace {

// The one line that says why the sound will not be heard this run.
void reportUnavailable(std::exception_ptr failure) {
  std::string why = "unknown failure";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
  }
  std::cerr << "zentik: centre sound unavailable: " << why << "\n";
}

// Free coroutines that keep what they need by value, so a suspended wait
// never reaches back into the client.

Future<bool> loadInto(MethodChannel channel, Bytes wav) {
  try {
    co_await channel.invokeMethod("load", ChannelValue(std::move(wav)));
  } catch (...) {
    reportUnavailable(std::current_exception());
    co_return false;
  }
  co_return true;
}

Future<void> waitFor(Future<bool> loaded) { co_await loaded; }

Future<void> playWhenLoaded(Future<bool> loaded, MethodChannel channel, std::shared_ptr<bool> deviceMissing) {
  if (!co_await loaded) co_return;
  try {
    co_await channel.invokeMethod("play");
    *deviceMissing = false;
  } catch (const PlatformError& e) {
    // Not played this time; the next centre hit asks again.
    *deviceMissing = e.code() == noSoundDeviceCode;
  } catch (const std::exception&) {
  }
}

}  // namespace

SystemShotSound::SystemShotSound(AssetBundle assets, BinaryMessenger& messenger)
    : SystemShotSound([assets = std::move(assets)] { return assets.loadBytes(centreSoundAsset); }, messenger) {}

SystemShotSound::SystemShotSound(ReadSound readSound, BinaryMessenger& messenger)
    : _readSound(std::move(readSound)), _channel(soundChannelName, messenger) {}

Future<bool> SystemShotSound::_loadOnce() {
  if (!_loaded) {
    try {
      _loaded = _load();
    } catch (...) {
      // Whatever stopped the load, it is not tried again: the outcome holds
      // for the run, and the scoreboard's build never sees the failure.
      reportUnavailable(std::current_exception());
      _loaded = Future<bool>::value(false);
    }
  }
  return *_loaded;
}

// Throws when the sound cannot be read; fails (yields false) when the host
// does not take it.
Future<bool> SystemShotSound::_load() { return loadInto(_channel, _readSound()); }

Future<void> SystemShotSound::prepare() { return waitFor(_loadOnce()); }

Future<void> SystemShotSound::playCentre() { return playWhenLoaded(_loadOnce(), _channel, _deviceMissing); }

const Provider<std::shared_ptr<ShotSoundPlatform>> shotSoundProvider(
    "shotSoundProvider", [](Ref&) -> std::shared_ptr<ShotSoundPlatform> { return std::make_shared<SystemShotSound>(); });

}  // namespace zentik
