#pragma once
// The centre sound from memory, on SDL2's audio.
//
// `load` keeps a WAV file; SDL's WAV reader, not ours, judges whether it can
// be played, and any bytes are taken (the verdict shows at `play`). `play`
// starts the sound in the background from memory and returns at once; a
// `play` while it sounds starts it again. The audio device is open only
// while a sound plays, so a silent program holds no audio thread. A machine
// without a sound device still runs: `play` then just fails, and says so by
// hasDevice(). SDL's audio is started once per run; after a device failed
// to open, `play` tries again only once the list of output devices has
// changed (a device plugged in or out), so that a machine without one is
// not asked (and its sound library does not complain) at every centre hit.
//
// Main thread only.

#include <QTimer>

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/sound_channel.h"

namespace zentik {

// The calls into SDL's audio that decide whether there is a device; a test
// replaces them to count what is asked.
struct SdlAudio {
  std::function<bool()> init = [] { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; };
  std::function<int()> outputDevices = [] { return SDL_GetNumAudioDevices(0); };
  std::function<SDL_AudioDeviceID(const SDL_AudioSpec&)> open = [](const SDL_AudioSpec& spec) {
    return SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
  };
};

class SdlSound : public SoundPlayer {
 public:
  explicit SdlSound(SdlAudio audio = {});
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Stops what plays, then keeps `wav` as the sound to play.
  void load(const std::vector<std::uint8_t>& wav) override;
  // False when nothing playable is loaded or the system cannot play it.
  bool play() override;
  // Stops the sound; when this returns, nothing sounds any more.
  void stop() override;
  bool hasDevice() const override { return !_noDevice; }
  bool isPlaying() const { return _device != 0; }

 private:
  void _freeSound();
  void _closeWhenDone();
  // Opens the device unless the last open failed and the devices are as they were.
  bool _open();

  SdlAudio _audio;
  std::optional<bool> _audioReady;  // once SDL's audio was started: whether it did
  std::optional<int> _devicesAtFailure;  // the output devices when an open last failed
  bool _noDevice = false;
  SDL_AudioSpec _spec{};
  Uint8* _samples = nullptr;  // decoded by SDL, freed with SDL_FreeWAV
  Uint32 _length = 0;
  SDL_AudioDeviceID _device = 0;
  QTimer _doneTimer;
};

}  // namespace zentik
