/*
 * Opens the controlling side of a pseudo-terminal and exchanges raw bytes with whatever opens the
 * device side by its path. The constructor either finishes the whole setup or throws with the
 * descriptor closed. After that, writing and reading use poll to wait on the non-blocking
 * descriptor, until hangUp() sets it to -1.
 */
#ifndef _WIN32

#include "platform/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zentik {

namespace {
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }
}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) fail("posix_openpt");
  try {
    if (::fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) fail("fcntl");
    if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) fail("fcntl");
    // The device side must be granted and unlocked before it can be opened, so both come before
    // its path is stored.
    if (::grantpt(master_) != 0) fail("grantpt");
    if (::unlockpt(master_) != 0) fail("unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
    slavePath_ = name;
    // Terminal settings asked of the controlling side apply to the device
    // side; raw from the start, so nothing written before the program opens
    // the port is translated or echoed.
    termios t{};
    if (::tcgetattr(master_, &t) != 0) fail("tcgetattr");
    ::cfmakeraw(&t);
    if (::tcsetattr(master_, TCSANOW, &t) != 0) fail("tcsetattr");
  } catch (...) {
    ::close(master_);
    // A constructor that throws gets no destructor call, so hangUp() could not have closed the
    // descriptor.
    throw;
  }
}

PseudoTerminal::~PseudoTerminal() { hangUp(); }

bool PseudoTerminal::write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (master_ < 0) return false;
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      // A short write resumes where it stopped: if 4 of 10 bytes are taken, the next pass offers 6
      // from offset 4.
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      if (::poll(&p, 1, 1000) == 0) return true;  // nobody reads: the rest is lost
    } else {
      return false;
    }
  }
  return true;
}

bool PseudoTerminal::write(const std::string& text) { return write(std::vector<std::uint8_t>(text.begin(), text.end())); }

std::vector<std::uint8_t> PseudoTerminal::read(std::chrono::milliseconds wait) {
  std::vector<std::uint8_t> out;
  if (master_ < 0) return out;
  pollfd p{master_, POLLIN, 0};
  // The wait covers only the first bytes; the loop below takes what is already there and ends at
  // EAGAIN.
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0 || !(p.revents & POLLIN)) return out;
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

void PseudoTerminal::hangUp() {
  if (master_ < 0) return;
  ::close(master_);
  // Makes a second call, such as the destructor's, a no-op instead of closing a reused descriptor
  // number.
  master_ = -1;
}

}  // namespace zentik

#endif  // _WIN32
