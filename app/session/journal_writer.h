#pragma once
// Appends shots (and the lane's labels) to one journal file, a whole line
// per system write.
//
// - The file (and its folder) is made on the first append, so a session
//   without shots leaves nothing behind; an existing file is continued.
// - Each line reaches the system in one write before append() returns, so a
//   kill of the program at any moment loses at most the line being written.
// - Each line is then made durable (fdatasync, FlushFileBuffers) on a thread
//   of the writer's own, so that a power cut loses at most the line being
//   written without the disk's time being spent on the shot's way to the
//   screen. A file just made has its folder synced too, so that its name
//   survives as well. Lines that come while the disk is busy are made durable together
//   by the next sync. Whatever a power cut leaves of a line (a cut line, a
//   run of zero bytes) fails the line checksum and is skipped on reading.
// - A write that stops part way (a full disk) is cut back off the file, so
//   the next line does not grow onto a piece of this one. If even that
//   fails, or the file already ended without a line break (a line cut by an
//   earlier kill), the next line starts with a line break of its own.
// - A failed append leaves the writer usable: the next append tries again,
//   opening the file anew if it could not be opened.
// - A file deleted while open (by the user, a cleaner, or with its folder)
//   is noticed by fileDeleted(); the next append then starts a fresh file
//   under the same name, making the folder again.
// - The file is locked while open (see JournalFile): a journal another
//   program writes is refused, and lockedElsewhere() says so.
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
  explicit JournalWriter(std::filesystem::path path);
  // Waits until every line written is on the disk.
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Writes the entry's line. False, with `error` set, when it is not (or not
  // wholly) in the file.
  bool append(const JournalEntry& entry, WriteFailure& error);
  // Writes the label's line, as append() does a shot's.
  bool append(const LaneLabel& label, WriteFailure& error);
  // Opens (and locks) the file now, making it if needed; what append() does
  // first anyway.
  bool claim(WriteFailure& error);
  // The last claim or append failed only because another program holds the
  // journal.
  bool lockedElsewhere() const { return _lockedElsewhere; }
  // The open file was deleted since it was opened: it holds none of the
  // lines any more, and the next append makes it again.
  bool fileDeleted();
  // Waits until every line appended so far is on the disk (for the
  // benchmark; the writer's thread does it anyway).
  void waitUntilDurable();

  const std::filesystem::path& path() const { return _path; }

 private:
  struct Sync;
  bool _appendLine(const std::string& line, WriteFailure& error);

  std::filesystem::path _path;
  std::shared_ptr<JournalFile> _file;
  bool _startFreshLine = false;  // the file ends in the middle of a line
  bool _lockedElsewhere = false;
  bool _madeFile = false;        // opened empty: its folder's entry is not durable yet
  std::unique_ptr<Sync> _sync;   // started with the first line
};

}  // namespace zentik
