/*
 * Reads this process's threads and descriptors from /proc/self afresh at each call, caching
 * nothing. findThread() yields the id that voluntarySwitches() takes, and pumpUntilObserved()
 * waits for conditions built on such readings.
 */
#ifndef _WIN32

#include "tests/support/proc_stats.h"

#include <filesystem>
#include <fstream>

namespace zentik::testing {

namespace {
std::size_t entries(const char* dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}
}  // namespace

std::size_t threadCount() { return entries("/proc/self/task"); }

// The directory iterator's own descriptor is counted too, the same each time.
std::size_t openFdCount() { return entries("/proc/self/fd"); }

std::optional<pid_t> findThread(const std::string& prefix) {
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(e.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // A thread that ends before its name is read leaves `name` empty, which matches no non-empty
    // prefix.
    if (name.rfind(prefix, 0) == 0) return static_cast<pid_t>(std::stol(e.path().filename().string()));
  }
  return std::nullopt;
}

std::optional<long> voluntarySwitches(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(status, line)) {
    // The match must be at the line's start, since "nonvoluntary_ctxt_switches:" contains the key
    // too. From "voluntary_ctxt_switches:" followed by a tab and 42, stol skips the tab and gives
    // 42.
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return std::nullopt;
}

bool pumpUntilObserved(VirtualScheduler& clock, const std::function<bool()>& done,
                       std::chrono::milliseconds realTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + realTimeout;
  for (;;) {
    // Pumping comes before the deadline check, so even a zero timeout gets one attempt.
    if (clock.pumpUntil(done, std::chrono::milliseconds(2))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

}  // namespace zentik::testing

#endif  // _WIN32
