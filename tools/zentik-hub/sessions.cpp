// zentik-hub sessions / export: the scoreboard's session journals, for people
// and scripts.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/session/journal_reader.h"
#include "app/session/session_csv.h"
#include "app/session/session_folder.h"
#include "app/session/session_notifier.h"
#include "tools/zentik-hub/cli.h"

namespace zentik::hubtool {

namespace {

// Damaged lines are the user's business, but not the output's: scripts read
// stdout.
std::optional<JournalContents> readForTool(const std::filesystem::path& path) {
  std::string error;
  auto contents = readJournal(path, error);
  if (!contents) {
    std::fprintf(stderr, "zentik-hub: cannot read %s: %s\n", pathText(path).c_str(), error.c_str());
  } else if (!contents->skippedLines.empty()) {
    std::fprintf(stderr, "zentik-hub: %s\n", damagedLinesText(path, contents->skippedLines).c_str());
  }
  return contents;
}

}  // namespace

int runSessions(Args args, std::FILE* out) {
  std::filesystem::path folder = defaultSessionsFolder();
  while (!args.empty()) {
    const std::string a = args.next();
    if (a == "--folder") {
      folder = args.value(a);
    } else {
      throw UsageError("unknown option '" + a + "' for sessions");
    }
  }
  const auto journals = journalsIn(folder);
  if (journals.empty()) {
    std::fprintf(out, "no sessions in %s\n", pathText(folder).c_str());
    return exitOk;
  }
  bool allRead = true;
  std::fprintf(out, "%-29s  %-29s  %6s  %s\n", "FIRST SHOT", "LAST SHOT", "SHOTS", "JOURNAL");
  for (const auto& path : journals) {
    const auto contents = readForTool(path);
    if (!contents) {
      allRead = false;
      continue;
    }
    const auto& e = contents->entries;
    const std::string first = e.empty() ? "-" : formatWallTime(e.front().time);
    const std::string last = e.empty() ? "-" : formatWallTime(e.back().time);
    // The shots fired: missed ones are no shot at the target.
    const auto fired =
        static_cast<std::size_t>(std::count_if(e.begin(), e.end(), [](const JournalEntry& s) { return !s.missed; }));
    std::fprintf(out, "%-29s  %-29s  %6zu  %s\n", first.c_str(), last.c_str(), fired, pathText(path).c_str());
  }
  return allRead ? exitOk : exitFailure;
}

int runExport(Args args, std::FILE* out) {
  if (args.empty()) throw UsageError("export needs a journal file (zentik-hub sessions lists them)");
  const std::filesystem::path path = args.next();
  if (!args.empty()) args.unknown();
  const auto contents = readForTool(path);
  if (!contents) return exitFailure;
  const std::string csv = sessionCsv(contents->entries);
  return std::fwrite(csv.data(), 1, csv.size(), out) == csv.size() && std::fflush(out) == 0 ? exitOk : exitFailure;
}

}  // namespace zentik::hubtool
