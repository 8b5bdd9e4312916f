#include "platform/resources/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace zentik {

namespace {

using Outcome = RegularFileRead::Outcome;

RegularFileRead failed(int error) {
  // Nothing there, or a plain file where a folder on the way should be.
  if (error == ENOENT || error == ENOTDIR) return {};
  return RegularFileRead::refused(std::generic_category().message(error));
}

std::optional<RegularFileRead> refusalOf(const struct stat& st, std::size_t maxBytes) {
  if (S_ISDIR(st.st_mode)) return RegularFileRead::refused("it is a folder");
  if (!S_ISREG(st.st_mode)) return RegularFileRead::refused("it is not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return RegularFileRead::tooLarge(maxBytes);
  return std::nullopt;
}

}  // namespace

RegularFileRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
  // Looked at before it is opened: opening a device can have effects of its
  // own (a serial line raises its control lines).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failed(errno);
  if (auto refusal = refusalOf(st, maxBytes)) return *refusal;

  // Non-blocking, and checked again on what was opened: something swapped in
  // meanwhile must not hang the open either. No effect on a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return failed(errno);
  if (auto refusal = refusalOf(st, maxBytes)) return *refusal;

  // Up to one byte past the limit, which tells a file that grew since.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
  char chunk[16384];
  while (bytes.size() <= maxBytes) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) return {Outcome::read, std::move(bytes), {}};
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return RegularFileRead::tooLarge(maxBytes);
}

}  // namespace zentik
