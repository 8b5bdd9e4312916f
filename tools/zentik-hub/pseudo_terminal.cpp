#include "tools/zentik-hub/pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace zentik {

PseudoTerminal::PseudoTerminal() {
  // Non-blocking: with nobody reading the other side, bytes are dropped
  // once the line's buffer is full, as on a real serial line, instead of
  // blocking the writer.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0) throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    const int err = errno;
    ::close(master_);
    master_ = -1;
    throw std::runtime_error(std::string("pseudo-terminal refused: ") + std::strerror(err));
  }
  char name[128] = {};
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    const int err = errno;
    ::close(master_);
    master_ = -1;
    throw std::runtime_error(std::string("pseudo-terminal has no name: ") + std::strerror(err));
  }
  path_ = name;
  // Raw on the line discipline, so that no byte is translated or echoed.
  termios tio{};
  if (::tcgetattr(master_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
  }
}

PseudoTerminal::~PseudoTerminal() { hangUp(); }

bool PseudoTerminal::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return true;  // nobody reads: dropped
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return master_ >= 0;
}

void PseudoTerminal::hangUp() {
  if (master_ >= 0) {
    ::close(master_);
    master_ = -1;
  }
}

}  // namespace zentik
