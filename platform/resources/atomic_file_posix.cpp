/*
 * Writes a file by filling a uniquely named neighbour, forcing it to disk and renaming it over the
 * target with POSIX calls. replaceFileIn() runs those steps in that order, while TempFile holds
 * the descriptor and path, so that an early return closes and unlinks what was made. Errors travel
 * in errno, which lastWriteFailure() must read before another call changes it.
 */
#include "platform/resources/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace zentik {

namespace {

// Closes the descriptor and removes the file unless told it has its name.
struct TempFile {
  std::filesystem::path path;
  int fd = -1;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

// A return value is built before TempFile's destructor runs, so its close() and unlink() come too
// late to change the errno read here.
std::optional<WriteFailure> failed() { return lastWriteFailure(); }

}  // namespace

bool syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  // close() may overwrite errno, and replaceFileIn() still reads the fsync failure from it.
  errno = saved;
  return synced;
}

WriteFailure lastWriteFailure() {
  const int code = errno;
  return {std::strerror(code), code == ENOSPC || code == EDQUOT};
}

namespace detail {

std::optional<WriteFailure> replaceFileIn(const std::filesystem::path& folder, const std::filesystem::path& file,
                                          std::string_view bytes) {
  // The new file keeps the old one's permissions; a first one gets those
  // of the journal (owner writes, all read).
  struct stat old {};
  const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  static std::atomic<unsigned> sequence{0};
  TempFile temp;
  for (;;) {
    temp.path = folder / ("." + file.filename().string() + "." + std::to_string(::getpid()) + "-" +
                          std::to_string(sequence++) + ".new");
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (temp.fd >= 0) break;
    if (errno != EEXIST) {
      // Nothing was created, so the destructor must have no path to unlink.
      temp.path.clear();
      return failed();
    }
  }
  // open() narrows the mode by the umask; this sets it in full.
  if (::fchmod(temp.fd, mode) != 0) return failed();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(temp.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? WriteFailure{"the disk took no more bytes", true} : *failed();
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(temp.fd) != 0) return failed();
  // Taken out first, so that the destructor cannot close the same descriptor again.
  const int fd = std::exchange(temp.fd, -1);
  if (::close(fd) != 0) return failed();
  if (::rename(temp.path.c_str(), file.c_str()) != 0) return failed();
  temp.keep = true;
  if (!syncFolder(folder)) return failed();
  return std::nullopt;
}

}  // namespace detail

}  // namespace zentik
