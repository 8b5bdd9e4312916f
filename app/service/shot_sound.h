#pragma once
// The centre-hit sound. The module cannot play audio itself: it hands the
// WAV file's bytes to the host once ("load") and afterwards asks the host to
// play them ("play") on the sound channel.

#include <functional>
#include <memory>
#include <optional>

#include "platform/resources/asset_bundle.h"
#include "platform/channels/host_channels.h"
#include "platform/runtime/future.h"
#include "platform/channels/messenger.h"
#include "platform/runtime/providers.h"

namespace zentik {

class ShotSoundPlatform {
 public:
  virtual ~ShotSoundPlatform() = default;
  // Makes sure the sound has been offered to the host; waits for the outcome.
  virtual Future<void> prepare() = 0;
  // Plays the centre sound if it could be loaded. Never fails.
  virtual Future<void> playCentre() = 0;
  // Whether the last centre hit found no sound device to play on.
  virtual bool deviceMissing() const { return false; }
};

// The host's sound service. The sound is loaded at most once per run; when
// that fails in any way (the sound file cannot be read, the host refuses it,
// no host answers) the sound stays unavailable for the rest of the run, one
// line on standard error says why, and nothing is sent any more. Neither
// operation ever fails. A failed "play" is dropped; the next centre hit
// tries again (the host itself decides whether to ask the system again).
// The host's "no_device" makes deviceMissing() true until a play succeeds.
class SystemShotSound : public ShotSoundPlatform {
 public:
  static constexpr const char* centreSoundAsset = "assets/sounds/centre.wav";

  // Yields the sound file's bytes, or throws.
  using ReadSound = std::function<Bytes()>;

  explicit SystemShotSound(AssetBundle assets = defaultAssetBundle(),
                           BinaryMessenger& messenger = defaultMessenger());
  SystemShotSound(ReadSound readSound, BinaryMessenger& messenger);

  Future<void> prepare() override;
  Future<void> playCentre() override;
  bool deviceMissing() const override { return *_deviceMissing; }

 private:
  Future<bool> _loadOnce();
  Future<bool> _load();

  ReadSound _readSound;
  MethodChannel _channel;
  // The one load of the run: pending, then true (loaded) or false (unavailable).
  std::optional<Future<bool>> _loaded;
  // Shared with the play in flight, which may end after this client.
  std::shared_ptr<bool> _deviceMissing = std::make_shared<bool>(false);
};

extern const Provider<std::shared_ptr<ShotSoundPlatform>> shotSoundProvider;

}  // namespace zentik
