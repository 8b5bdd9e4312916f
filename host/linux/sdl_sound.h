#pragma once
// The centre sound from memory, on SDL2's audio.
//
// `load` keeps a WAV file; SDL's WAV reader, not ours, judges whether it can
// be played, and any bytes are taken (the verdict shows at `play`). `play`
// starts the sound in the background from memory and returns at once; a
// `play` while it sounds starts it again. The audio device is open only
// while a sound plays, so a silent program holds no audio thread. A machine
// without a sound device still runs: `play` then just fails.
//
// Main thread only.

#include <QTimer>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/sound_channel.h"

namespace zentik {

class SdlSound : public SoundPlayer {
 public:
  SdlSound();
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Stops what plays, then keeps `wav` as the sound to play.
  void load(const std::vector<std::uint8_t>& wav) override;
  // False when nothing playable is loaded or the system cannot play it.
  bool play() override;
  // Stops the sound; when this returns, nothing sounds any more.
  void stop() override;
  bool isPlaying() const { return _device != 0; }

 private:
  void _freeSound();
  void _closeWhenDone();

  bool _audioReady = false;
  SDL_AudioSpec _spec{};
  Uint8* _samples = nullptr;  // decoded by SDL, freed with SDL_FreeWAV
  Uint32 _length = 0;
  SDL_AudioDeviceID _device = 0;
  QTimer _doneTimer;
};

}  // namespace zentik
