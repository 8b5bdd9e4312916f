#include "host/linux/sdl_sound.h"

#include <chrono>
#include <utility>

namespace zentik {

SdlSound::SdlSound(SdlAudio audio) : _audio(std::move(audio)) {
  _doneTimer.setSingleShot(true);
  QObject::connect(&_doneTimer, &QTimer::timeout, [this] { _closeWhenDone(); });
}

SdlSound::~SdlSound() {
  stop();
  _freeSound();
  if (_audioReady.value_or(false)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::load(const std::vector<std::uint8_t>& wav) {
  stop();
  _freeSound();
  if (wav.empty()) return;
  SDL_RWops* source = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
  if (!source) return;
  // Frees the source; on failure nothing is kept and `play` fails.
  if (!SDL_LoadWAV_RW(source, 1, &_spec, &_samples, &_length)) {
    _samples = nullptr;
    _length = 0;
  }
}

bool SdlSound::play() {
  _noDevice = false;
  if (!_samples || _length == 0) return false;
  if (!_audioReady) _audioReady = _audio.init();
  if (_device != 0) {
    // Still sounding (or just done): start again from the beginning.
    SDL_ClearQueuedAudio(_device);
  } else if (!*_audioReady || !_open()) {
    _noDevice = true;
    return false;
  }
  if (SDL_QueueAudio(_device, _samples, _length) != 0) {
    stop();
    return false;
  }
  SDL_PauseAudioDevice(_device, 0);
  // Look again when the sound should be over; the device is closed then.
  const int frameBytes = SDL_AUDIO_BITSIZE(_spec.format) / 8 * _spec.channels;
  const auto ms = frameBytes > 0 && _spec.freq > 0
                      ? static_cast<int>(1000.0 * _length / (static_cast<double>(frameBytes) * _spec.freq))
                      : 0;
  _doneTimer.start(ms + 100);
  return true;
}

bool SdlSound::_open() {
  if (_devicesAtFailure && _audio.outputDevices() == *_devicesAtFailure) return false;
  _device = _audio.open(_spec);
  if (_device == 0) {
    _devicesAtFailure = _audio.outputDevices();
    return false;
  }
  _devicesAtFailure.reset();
  return true;
}

void SdlSound::_closeWhenDone() {
  if (_device == 0) return;
  if (SDL_GetQueuedAudioSize(_device) > 0) {
    _doneTimer.start(50);
    return;
  }
  stop();
}

void SdlSound::stop() {
  _doneTimer.stop();
  if (_device == 0) return;
  // Closing waits for the device's thread to end: nothing sounds after it.
  SDL_CloseAudioDevice(_device);
  _device = 0;
}

void SdlSound::_freeSound() {
  if (_samples) SDL_FreeWAV(_samples);
  _samples = nullptr;
  _length = 0;
}

}  // namespace zentik
