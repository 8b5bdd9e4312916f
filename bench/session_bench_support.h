#pragma once
// What the session's benchmarks share: shots of a made-up session that began
// on 14 March 2026 at 10:00, and a folder of the benchmark's own under the
// temporary folder, removed at the end.

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "app/session/journal_entry.h"
#include "app/session/wall_time_text.h"

namespace zentik::bench {

using namespace std::chrono;

inline const WallTime start = WallTime(sys_days{2026y / 3 / 14} + hours{10});

// Shot `i`, 350 ms after the one before it, rings and quarters going round.
inline JournalEntry shotNumber(std::int64_t i) {
  return {i, i, localOffsetTime(start + milliseconds{350 * i}), static_cast<int>((i * 7) % 25), "E1A2B3C4D5"};
}

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    _path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(_path);
  }
  ~ScratchFolder() { std::filesystem::remove_all(_path); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

}  // namespace zentik::bench
