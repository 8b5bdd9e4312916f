/*
 * Keeps one journal file open under an exclusive lock and does its reads, writes and syncs through
 * that descriptor. open() hands out an object only once the lock is held, so the other methods
 * work on a valid descriptor, which the destructor closes. Failures come back in the return value,
 * with the reason in `error` where a method takes one.
 */
#include "app/session/journal_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zentik {

namespace {
int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

std::unique_ptr<JournalFile> JournalFile::open(const std::filesystem::path& path, WriteFailure& error,
                                               bool& lockedElsewhere) {
  lockedElsewhere = false;
  // O_APPEND: every write lands at the end in one piece, whatever the offset.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = lastWriteFailure();
    return nullptr;
  }
  int locked;
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting, so only
  // an interrupted call is repeated.
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // errno is used up before ::close, which may change it.
    lockedElsewhere = errno == EWOULDBLOCK;
    error = lockedElsewhere ? WriteFailure{"another program writes it"} : lastWriteFailure();
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<JournalFile>(new JournalFile(fd));
}

JournalFile::~JournalFile() { ::close(fdOf(_handle)); }

std::int64_t JournalFile::append(std::string_view bytes, WriteFailure& error) {
  ssize_t n;
  do {
    n = ::write(fdOf(_handle), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    error = lastWriteFailure();
    return -1;
  }
  // A short write still returns its positive count, so callers must compare the result with
  // bytes.size() and not just look for -1.
  if (static_cast<std::size_t>(n) < bytes.size()) {
    // What a disk that fills up part way gives. No second write to learn
    // why: it could succeed and leave the line in two pieces.
    error = {"the write stopped after " + std::to_string(n) + " of " + std::to_string(bytes.size()) + " bytes", true};
  }
  return n;
}

bool JournalFile::sync(std::string& error) {
  int result;
  do {
    result = ::fdatasync(fdOf(_handle));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  error = std::strerror(errno);
  return false;
}

bool JournalFile::deleted() {
  struct stat st {};
  // An unlinked file keeps working through its open descriptor; only the link count of 0 gives it
  // away. A failed fstat counts as not deleted.
  return ::fstat(fdOf(_handle), &st) == 0 && st.st_nlink == 0;
}

bool JournalFile::truncate(std::uint64_t size, std::string& error) {
  // No seek has to follow: with O_APPEND the next write lands at the new end.
  if (::ftruncate(fdOf(_handle), static_cast<off_t>(size)) == 0) return true;
  error = std::strerror(errno);
  return false;
}

std::optional<std::uint64_t> JournalFile::size() {
  struct stat st {};
  if (::fstat(fdOf(_handle), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<char> JournalFile::lastByte() {
  const auto s = size();
  // Keeps *s - 1 from wrapping on an empty file; with 5 bytes the read is at offset 4.
  if (!s || *s == 0) return std::nullopt;
  char c = 0;
  if (::pread(fdOf(_handle), &c, 1, static_cast<off_t>(*s - 1)) != 1) return std::nullopt;
  return c;
}

}  // namespace zentik
