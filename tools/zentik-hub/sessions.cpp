// zentik-hub sessions / export: the scoreboard's session journals, for people
// and scripts. Each session is named by its lane and shooter as its journal's
// latest label has them.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
  // Gives nullopt just for a journal that cannot be read at all. One with damaged lines is still
  // returned, with a note on stderr, so callers go on with the entries that could be read.
  std::string error;
  auto contents = readJournal(path, error);
  if (!contents) {
    std::fprintf(stderr, "zentik-hub: cannot read %s: %s\n", pathText(path).c_str(), error.c_str());
  } else if (!contents->skippedLines.empty()) {
    std::fprintf(stderr, "zentik-hub: %s\n", damagedLinesText(path, contents->skippedLines).c_str());
  }
  return contents;
}

// Names as the user typed them, as one cell of the table: a control byte
// (which would break the line or its columns) shows as '?', a name longer
// than `widest` characters is cut with an ellipsis, and none shows as "-".
std::string cellText(const std::string& text) {
  constexpr std::size_t widest = 32;
  if (text.empty()) return "-";
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool continues = (c & 0xC0) == 0x80;  // within a UTF-8 character
    if (!continues && ++characters > widest) return out + "\u2026";
    out += c < 0x20 || c == 0x7f ? '?' : text[i];
  }
  return out;
}

// The characters a cell takes on the terminal (as many as it has).
std::size_t cellWidth(const std::string& cell) {
  return static_cast<std::size_t>(
      std::count_if(cell.begin(), cell.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string padded(std::string cell, std::size_t width) {
  const std::size_t has = cellWidth(cell);
  return has < width ? cell + std::string(width - has, ' ') : cell;
}

struct SessionRow {
  std::string first, last;
  std::size_t fired = 0;
  std::string lane, shooter;
  std::string journal;
};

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
  std::vector<SessionRow> rows;
  for (const auto& path : journals) {
    const auto contents = readForTool(path);
    if (!contents) {
      allRead = false;
      continue;
    }
    const auto& e = contents->entries;
    const auto lane = contents->lane();
    rows.push_back({e.empty() ? "-" : formatWallTime(e.front().time), e.empty() ? "-" : formatWallTime(e.back().time),
                    // The shots fired: missed ones are no shot at the target.
                    static_cast<std::size_t>(
                        std::count_if(e.begin(), e.end(), [](const JournalEntry& s) { return !s.missed; })),
                    cellText(lane ? lane->name : ""), cellText(lane ? lane->shooter : ""), pathText(path)});
  }
  // The names' columns are as wide as their widest cell, so that the
  // journal's column starts where its heading does.
  const SessionRow heading{"FIRST SHOT", "LAST SHOT", 0, "LANE", "SHOOTER", "JOURNAL"};
  std::size_t laneWidth = cellWidth(heading.lane), shooterWidth = cellWidth(heading.shooter);
  for (const auto& r : rows) {
    laneWidth = std::max(laneWidth, cellWidth(r.lane));
    shooterWidth = std::max(shooterWidth, cellWidth(r.shooter));
  }
  auto print = [&](const SessionRow& r, const std::string& shots) {
    std::fprintf(out, "%-29s  %-29s  %6s  %s  %s  %s\n", r.first.c_str(), r.last.c_str(), shots.c_str(),
                 padded(r.lane, laneWidth).c_str(), padded(r.shooter, shooterWidth).c_str(), r.journal.c_str());
  };
  print(heading, "SHOTS");
  for (const auto& r : rows) print(r, std::to_string(r.fired));
  return allRead ? exitOk : exitFailure;
}

int runExport(Args args, std::FILE* out) {
  if (args.empty()) throw UsageError("export needs a journal file (zentik-hub sessions lists them)");
  const std::filesystem::path path = args.next();
  if (!args.empty()) args.unknown();
  const auto contents = readForTool(path);
  if (!contents) return exitFailure;
  const std::string csv = sessionCsv(contents->entries, contents->lane());
  return std::fwrite(csv.data(), 1, csv.size(), out) == csv.size() && std::fflush(out) == 0 ? exitOk : exitFailure;
}

}  // namespace zentik::hubtool
