/*
 * Gives tests real files to read: a randomly named folder that lives as long as its object, and
 * WAV bytes built in memory. The two share no state, so the bytes reach the disk only through
 * write(). Failures while creating or writing throw; a failed removal is ignored.
 */
#include "tests/support/asset_folder.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace zentik::testing {

TempAssetFolder::TempAssetFolder() {
  std::random_device entropy;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("zentik-assets-" + std::to_string(entropy()));
    // False means the name is already taken, so another is drawn; other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      _path = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempAssetFolder::~TempAssetFolder() {
  // With an error code remove_all reports instead of throwing, which would terminate the program
  // in a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

void TempAssetFolder::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  const auto file = _path / std::filesystem::path(std::u8string(name.begin(), name.end()));  // UTF-8, as asset names are
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushed here because the stream's destructor would hide a failed write.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::uint8_t> smallWav(int samples) {
  const std::uint32_t rate = 8000;
  const std::uint32_t dataSize = static_cast<std::uint32_t>(samples) * 2;
  std::vector<std::uint8_t> wav;
  wav.reserve(44 + dataSize);
  auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(s[i]));
  };
  // Low byte first, as RIFF requires.
  auto number = [&](std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  text("RIFF");
  // File size less the first 8 bytes: 80 samples give 160 data bytes and 196 here.
  number(36 + dataSize, 4);
  text("WAVE");
  text("fmt ");
  for (auto [v, size] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {rate, 4}, {rate * 2, 4}, {2u, 2}, {16u, 2}}) {
    number(v, size);
  }
  text("data");
  number(dataSize, 4);
  // Eight samples at -8192, then eight at 8192: 500 Hz.
  for (int i = 0; i < samples; ++i) number((i / 8) % 2 ? 0x2000u : 0xE000u, 2);
  return wav;
}

}  // namespace zentik::testing
