/*
 * Opens the journal on the first append and then writes an entry per call, keeping track of
 * whether the file ends inside a line.
 */
#include "app/session/journal_writer.h"

#include <system_error>

#include "app/session/session_folder.h"

namespace zentik {

bool JournalWriter::ensureOpen(std::string& error) {
  if (_file) return true;
  std::error_code ec;
  std::filesystem::create_directories(_path.parent_path(), ec);
  if (ec) {
    error = "cannot make the folder " + pathText(_path.parent_path()) + ": " + ec.message();
    return false;
  }
  _file = JournalFile::open(_path, error);
  if (!_file) return false;
  const auto last = _file->lastByte();
  _startFreshLine = last && *last != '\n';
  return true;
}

bool JournalWriter::append(const JournalEntry& entry, std::string& error) {
  if (!ensureOpen(error)) return false;
  // Taken before the write, as this is the length to cut back to if only a part gets in.
  const auto before = _file->size();
  std::string bytes = _startFreshLine ? "\n" : "";
  bytes += journalLine(entry);
  const std::int64_t written = _file->append(bytes, error);
  if (written == static_cast<std::int64_t>(bytes.size())) {
    _startFreshLine = false;
    return true;
  }
  if (written > 0) {
    std::string ignored;
    // After a successful cut the file is as it was before, so the flag keeps its value and a line
    // break still owed is sent with the next entry.
    if (!before || !_file->truncate(*before, ignored)) _startFreshLine = true;
  }
  return false;
}

}  // namespace zentik
