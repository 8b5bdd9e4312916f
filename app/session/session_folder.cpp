/*
 * Turns the time of a first shot into a journal name, recognises such names again, and lists a
 * folder's journals in two orders. stampOf() and nameOf() write the format that orderOf() takes
 * apart, so the three must change together. journalsIn() sorts by name alone, while
 * journalsByLastShot() also reads each file it lists and sorts by the entries inside.
 */
#include "app/session/session_folder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/session/journal_reader.h"

namespace zentik {

namespace {

constexpr std::string_view prefix = "session-";
constexpr std::string_view extension = ".journal";
constexpr std::size_t stampLength = 16;  // 20260314T100000Z

std::string stampOf(WallTime time) {
  using namespace std::chrono;
  // floor rounds down even before 1970, where a cast would round towards zero, so secs - day stays
  // within one day.
  const auto secs = floor<seconds>(time);
  const sys_days day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss hms{secs - day};
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d%02u%02uT%02ld%02ld%02ldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return buf;
}

std::string nameOf(const std::string& stamp, int sequence) {
  std::string name(prefix);
  name += stamp;
  if (sequence > 1) name += "-" + std::to_string(sequence);
  return name + std::string(extension);
}

// (stamp, sequence) for a journal's file name, or none for any other name.
std::optional<std::pair<std::string, int>> orderOf(const std::string& name) {
  // The prefix holds no '.', so the extension cannot overlap it and the length below cannot wrap.
  if (!name.starts_with(prefix) || !name.ends_with(extension)) return std::nullopt;
  const std::string_view middle =
      std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - extension.size());
  if (middle.size() < stampLength) return std::nullopt;
  const std::string_view stamp = middle.substr(0, stampLength);
  for (std::size_t i = 0; i < stampLength; ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    // Only the form is checked, not the ranges: a month of 13 passes.
    if (i == 8 ? stamp[i] != 'T' : i == 15 ? stamp[i] != 'Z' : !digit) return std::nullopt;
  }
  int sequence = 1;
  const std::string_view rest = middle.substr(stampLength);
  if (!rest.empty()) {
    // Takes only what nameOf() writes, so that no two names share one order: "-1", "-02" and "-2x"
    // are all refused.
    if (rest.size() < 2 || rest[0] != '-' || rest[1] == '0') return std::nullopt;
    const auto [end, ec] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), sequence);
    if (ec != std::errc() || end != rest.data() + rest.size() || sequence < 2) return std::nullopt;
  }
  return std::pair{std::string(stamp), sequence};
}

}  // namespace

std::string pathText(const std::filesystem::path& path) {
  // u8string() yields char8_t in C++20, hence the copy into plain chars.
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path newJournalPath(const std::filesystem::path& folder, WallTime firstShot) {
  const std::string stamp = stampOf(firstShot);
  for (int sequence = 1;; ++sequence) {
    auto path = folder / nameOf(stamp, sequence);
    std::error_code ec;
    // symlink_status looks at a link itself, so a dangling link still counts as taken. Nothing is
    // created here: a second call before the file exists gives the same path.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path;
  }
}

std::vector<std::filesystem::path> journalsIn(const std::filesystem::path& folder) {
  std::vector<std::pair<std::pair<std::string, int>, std::filesystem::path>> found;
  std::error_code ec;
  // With the error_code forms a missing folder ends the loop before it starts, and an error part
  // way keeps what was found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto order = orderOf(pathText(it->path().filename()))) found.emplace_back(std::move(*order), it->path());
  }
  // Compares the stamp, then the sequence as a number, so "-10" comes after "-2", which plain text
  // order would reverse.
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::vector<JournalSummary> journalsByLastShot(
    const std::filesystem::path& folder,
    const std::function<void(const std::filesystem::path&, const std::string&)>& unreadable) {
  std::vector<JournalSummary> out;
  for (auto& path : journalsIn(folder)) {
    std::string error;
    const auto contents = readJournal(path, error);
    if (!contents && unreadable) unreadable(path, error);
    // A journal that reads well but holds no entries is dropped without a call to `unreadable`.
    if (!contents || contents->entries.empty()) continue;
    const auto& entries = contents->entries;
    // The last entry need not be the latest: with shots at 10:05 and then, the clock set back, at
    // 9:58, lastShot is 9:58 and latestShot 10:05.
    const auto latest = std::max_element(entries.begin(), entries.end(),
                                         [](const auto& a, const auto& b) { return a.time.time < b.time.time; });
    out.push_back({std::move(path), entries.back().time.time, latest->time.time, entries.back().hubSerial});
  }
  // Must come before the sort, which leaves ties in the order it finds them.
  std::reverse(out.begin(), out.end());
  // Stable: of two sessions with the same last shot, the later name first.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.lastShot > b.lastShot; });
  return out;
}

}  // namespace zentik
