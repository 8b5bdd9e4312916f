#pragma once
// Appends shots to one journal file, a whole line per system write.
//
// - The file (and its folder) is made on the first append, so a session
//   without shots leaves nothing behind; an existing file is continued.
// - Each line reaches the system in one write before append() returns, so a
//   kill of the program at any moment loses at most the line being written.
//   There is no fsync: that costs milliseconds per shot on the main thread.
//   A power cut can therefore lose the last seconds of shots that were still
//   in the system's cache; whatever it leaves of them (a cut line, a run of
//   zero bytes) fails the line checksum and is skipped on reading.
// - A write that stops part way (a full disk) is cut back off the file, so
//   the next line does not grow onto a piece of this one. If even that
//   fails, or the file already ended without a line break (a line cut by an
//   earlier kill), the next line starts with a line break of its own.
// - A failed append leaves the writer usable: the next append tries again,
//   opening the file anew if it could not be opened.
//
// No Qt: the command-line tool and the Windows build share it.

#include <filesystem>
#include <memory>
#include <string>

#include "app/session/journal_entry.h"
#include "app/session/journal_file.h"

namespace zentik {

class JournalWriter {
 public:
  explicit JournalWriter(std::filesystem::path path) : _path(std::move(path)) {}

  // Writes the entry's line. False, with `error` set, when it is not (or not
  // wholly) in the file.
  bool append(const JournalEntry& entry, std::string& error);

  const std::filesystem::path& path() const { return _path; }

 private:
  bool ensureOpen(std::string& error);

  std::filesystem::path _path;
  std::unique_ptr<JournalFile> _file;
  bool _startFreshLine = false;  // the file ends in the middle of a line
};

}  // namespace zentik
