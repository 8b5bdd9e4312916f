#pragma once
// A fresh folder under the system's temporary folder, removed with the
// object, for tests that read real files (assets, data folders).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zentik::testing {

class TempAssetFolder {
 public:
  TempAssetFolder();
  ~TempAssetFolder();
  TempAssetFolder(const TempAssetFolder&) = delete;
  TempAssetFolder& operator=(const TempAssetFolder&) = delete;

  const std::filesystem::path& path() const { return _path; }

  // Writes `bytes` to `<path>/<name>` (a UTF-8 name), making the folders on
  // the way.
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::filesystem::path _path;
};

// A playable WAV file: 16-bit PCM, mono, 8 kHz, `samples` samples of a
// square wave.
std::vector<std::uint8_t> smallWav(int samples = 80);

}  // namespace zentik::testing
