#pragma once
// The operating system's side of a journal file: open for appending
// (creating it), append with a single write, cut back, look at the last
// byte, make what was written durable, and tell whether the file was
// deleted while open. The session's rules live in JournalWriter; this is only the plumbing
// that differs between POSIX (journal_file_posix.cpp) and Windows
// (journal_file_win.cpp).
//
// A journal is written by one program at a time: open() takes an advisory
// lock on the file (flock on POSIX; on Windows LockFileEx on a byte far past
// the end, so that readers of the lines are not refused) and refuses a file
// whose lock another program (or another open file) holds. The lock goes
// with the file, when it is closed or its program ends however it ends.
//
// Nothing here throws; failures come back with the system's own words.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/resources/atomic_file.h"

namespace zentik {

class JournalFile {
 public:
  // Opens `path` for appending, creating the file (not its folder) if needed,
  // and takes its lock. None, with `error` set, when that fails;
  // `lockedElsewhere` then tells whether it was for the lock alone.
  static std::unique_ptr<JournalFile> open(const std::filesystem::path& path, WriteFailure& error,
                                           bool& lockedElsewhere);

  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Hands all of `bytes` to the system in one write at the end of the file.
  // Returns how many bytes it took: fewer than asked when the disk filled up
  // (or the write was cut short) part way, -1 when none could be written.
  // `error.diskFull` also for a write cut short, which is what a disk that
  // fills up part way gives.
  std::int64_t append(std::string_view bytes, WriteFailure& error);
  // Cuts the file back to `size` bytes.
  bool truncate(std::uint64_t size, std::string& error);
  // The file's current size, or none.
  std::optional<std::uint64_t> size();
  // The file's last byte, or none when it is empty (or cannot be read).
  std::optional<char> lastByte();
  // Waits until what was appended is on the disk (fdatasync,
  // FlushFileBuffers). Safe on another thread than the one appending.
  bool sync(std::string& error);
  // The file (or its folder) was deleted while open: what is appended goes
  // nowhere anyone can read.
  bool deleted();

 private:
  explicit JournalFile(std::intptr_t handle) : _handle(handle) {}
  std::intptr_t _handle;  // a file descriptor, or a Windows HANDLE
};

}  // namespace zentik
