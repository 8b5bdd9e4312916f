#include "app/service/shot_sound.h"

#include <iostream>
#include <utility>

namespace zentik {

namespace {

// Free coroutines that keep what they need by value, so a suspended wait
// never reaches back into the client.

Future<bool> loadInto(MethodChannel channel, Bytes wav) {
  try {
    co_await channel.invokeMethod("load", ChannelValue(std::move(wav)));
  } catch (const std::exception&) {
    co_return false;
  }
  co_return true;
}

Future<void> waitFor(Future<bool> loaded) { co_await loaded; }

Future<void> playWhenLoaded(Future<bool> loaded, MethodChannel channel) {
  if (!co_await loaded) co_return;
  try {
    co_await channel.invokeMethod("play");
  } catch (const std::exception&) {
    // Not played this time; the next centre hit asks again.
  }
}

}  // namespace

SystemShotSound::SystemShotSound(AssetBundle assets, BinaryMessenger& messenger)
    : assets_(std::move(assets)), channel_(channelName, messenger) {}

Future<bool> SystemShotSound::loaded() {
  if (!_loaded) _loaded = _load();
  return *_loaded;
}

Future<bool> SystemShotSound::_load() {
  Bytes wav;
  try {
    wav = assets_.loadBytes(centreSoundAsset);
  } catch (const AssetError& e) {
    // A broken installation, not a user's error: the run goes on silently.
    std::cerr << "zentik: centre sound unavailable: " << e.what() << "\n";
    return Future<bool>::value(false);
  }
  return loadInto(channel_, std::move(wav));
}

Future<void> SystemShotSound::prepare() { return waitFor(loaded()); }

Future<void> SystemShotSound::playCentre() { return playWhenLoaded(loaded(), channel_); }

const Provider<std::shared_ptr<ShotSoundPlatform>> shotSoundProvider(
    "shotSoundProvider", [](Ref&) -> std::shared_ptr<ShotSoundPlatform> { return std::make_shared<SystemShotSound>(); });

}  // namespace zentik
