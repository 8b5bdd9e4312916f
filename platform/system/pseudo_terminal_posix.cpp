/*
 * Plays the device on a serial line through the controlling side of a pseudo-terminal. The
 * constructor makes that descriptor non-blocking, so write() and read() decide through poll() how
 * long they wait. The descriptor is also the state they share: once hangUp() has set it to -1,
 * read() returns nothing and a write() with bytes to send returns false.
 */
#ifndef _WIN32

#include "platform/system/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zentik {

namespace {
// Call it straight after the failing call, as it reports errno as it then stands.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }
}  // namespace

PseudoTerminal::PseudoTerminal() {
  _master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (_master < 0) fail("posix_openpt");
  // No destructor runs for a constructor that throws, so the catch block closes the descriptor.
  try {
    if (::fcntl(_master, F_SETFD, FD_CLOEXEC) != 0) fail("fcntl");
    if (::fcntl(_master, F_SETFL, ::fcntl(_master, F_GETFL) | O_NONBLOCK) != 0) fail("fcntl");
    if (::grantpt(_master) != 0) fail("grantpt");
    if (::unlockpt(_master) != 0) fail("unlockpt");
    char name[128];
    if (::ptsname_r(_master, name, sizeof name) != 0) fail("ptsname_r");
    _slavePath = name;
    // Terminal settings asked of the controlling side apply to the device
    // side; raw from the start, so nothing written before the program opens
    // the port is translated or echoed.
    termios t{};
    if (::tcgetattr(_master, &t) != 0) fail("tcgetattr");
    ::cfmakeraw(&t);
    if (::tcsetattr(_master, TCSANOW, &t) != 0) fail("tcsetattr");
  } catch (...) {
    ::close(_master);
    throw;
  }
}

PseudoTerminal::~PseudoTerminal() { hangUp(); }

bool PseudoTerminal::write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (_master < 0) return false;
    const ssize_t n = ::write(_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{_master, POLLOUT, 0};
      // The second starts afresh at each full buffer, so one call can last longer in total.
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
  if (_master < 0) return out;
  pollfd p{_master, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0 || !(p.revents & POLLIN)) return out;
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(_master, buffer, sizeof buffer);
    // Once the line is drained, read() fails with EAGAIN instead of waiting, which ends the loop.
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

void PseudoTerminal::hangUp() {
  if (_master < 0) return;
  ::close(_master);
  // Makes a second call, such as the destructor's, do nothing instead of closing a reused
  // descriptor number.
  _master = -1;
}

}  // namespace zentik

#endif  // _WIN32
