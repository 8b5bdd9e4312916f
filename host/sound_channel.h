#pragma once
// The sound channel as both hosts serve it; each host brings only its player
// (SDL's audio on Linux, PlaySoundW on Windows).
//
//   "load" (bytes: a WAV file) -> success; what played stops first, and the
//          player keeps the bytes, playable or not (its verdict shows at
//          "play"); error "bad_argument" for anything but bytes.
//   "play" -> success when the sound started, in the background; a "play"
//          while it sounds starts it again; error "no_device" when the
//          system has no sound device to play it on, "not_played" when
//          nothing playable is loaded or it failed otherwise.
//   any other name -> not implemented.
//
// The host stops the player when it closes, before the player goes.

#include <cstdint>
#include <vector>

#include "platform/channels/host_channels.h"
#include "platform/channels/messenger.h"

namespace zentik {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Stops what plays, then keeps `wav` as the sound to play.
  virtual void load(const std::vector<std::uint8_t>& wav) = 0;
  // Starts the sound; false when it could not.
  virtual bool play() = 0;
  // False when the last `play` failed for want of a sound device.
  virtual bool hasDevice() const { return true; }
  // When this returns, nothing sounds any more.
  virtual void stop() = 0;
};

inline void handleSoundCall(SoundPlayer& player, const MethodCall& call, MethodResult& result) {
  if (call.method == "load") {
    const Bytes* bytes = call.argument.getIf<Bytes>();
    if (!bytes) {
      result.error("bad_argument", "load takes the WAV's bytes");
      return;
    }
    player.load(*bytes);
    result.success();
  } else if (call.method == "play") {
    if (player.play()) {
      result.success();
    } else if (!player.hasDevice()) {
      result.error(noSoundDeviceCode, "no sound device found");
    } else {
      result.error("not_played", "PlaySound failed");
    }
  } else {
    result.notImplemented();
  }
}

}  // namespace zentik
