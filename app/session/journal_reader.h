#pragma once
// Reads a session journal back: every line that checks out is a shot, or a
// label of the session's lane, in the order of the file; every other
// non-empty line is skipped and named.
//
// - A line cut short (by a kill or a full disk), a run of zero bytes left by
//   a power cut, or a line changed by hand fails its checksum or its form and
//   is skipped; the shots before and after it still count.
// - Empty lines are skipped without a word: they hold no shot, nor a piece
//   of one.
// - Only a regular file of at most maxJournalBytes is read, so a stray
//   device or pipe with a journal's name cannot hold the program, nor a
//   stray huge file fill its memory.
//
// No Qt: the command-line tool and the Windows build share it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session/journal_entry.h"

namespace zentik {

// Some 800 000 shots: far beyond any session.
inline constexpr std::size_t maxJournalBytes = std::size_t{64} << 20;

// A lane label line and where it stood: before entries[at] (at ==
// entries.size(): after the last entry).
struct JournalLabel {
  std::size_t at = 0;
  LaneLabel label;
  bool operator==(const JournalLabel&) const = default;
};

struct JournalContents {
  std::vector<JournalEntry> entries;
  std::vector<JournalLabel> labels;       // in the order of the file
  std::vector<std::size_t> skippedLines;  // line numbers, from 1

  // The session's label: the latest one; none in a journal written before
  // journals named their lane.
  std::optional<LaneLabel> lane() const {
    return labels.empty() ? std::nullopt : std::optional<LaneLabel>(labels.back().label);
  }
};

// The shots of a journal's text.
JournalContents parseJournal(std::string_view text);

// The shots of a journal file; none, with `error` set, when it cannot be read.
std::optional<JournalContents> readJournal(const std::filesystem::path& path, std::string& error);

// One line for the user about the damaged lines of a journal, naming the
// first ten: "session journal X: skipped 2 damaged lines (3, 7)".
std::string damagedLinesText(const std::filesystem::path& path, const std::vector<std::size_t>& skippedLines);

}  // namespace zentik
