// Serial ports on Linux: termios in raw mode, an exclusive open, and reads
// that sleep in poll() on the port and a wake-up descriptor, so that a quiet
// line costs nothing and another thread can end a read at once.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

#include "core/transport/serial_port.h"

namespace zentik {

namespace {

std::string errnoText(int err) {
  return std::generic_category().message(err) + " (errno " + std::to_string(err) + ")";
}

speed_t speedFor(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: throw SerialError("unsupported baud rate " + std::to_string(baud));
  }
}

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(std::string path) : _path(std::move(path)) {
    // Made now, not in open(), so that interrupt() from another thread never
    // races with its creation.
    _wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_wake < 0) throw SerialError(errnoText(errno));
  }

  ~PosixSerialPort() override {
    close();
    ::close(_wake);
  }

  const std::string& path() const override { return _path; }

  void open() override {
    if (_fd >= 0) return;
    int fd = ::open(_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      if (err == ENOENT || err == ENODEV || err == ENXIO) {
        throw SerialError("no such port (" + errnoText(err) + ")", SerialError::Cause::missing);
      }
      if (err == EBUSY) throw SerialError("the port is in use by another program", SerialError::Cause::busy);
      throw SerialError(errnoText(err));
    }
    auto fail = [fd](const std::string& why, SerialError::Cause cause = SerialError::Cause::other) {
      ::close(fd);
      throw SerialError(why, cause);
    };
    if (!::isatty(fd)) fail("not a serial port");
    // The lock first: a program that holds the port must not find its line
    // made exclusive by an opener that then gives up.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) fail("the port is in use by another program", SerialError::Cause::busy);
      fail(errnoText(err));
    }
    if (::ioctl(fd, TIOCEXCL) != 0) fail(errnoText(errno));

    termios t{};
    if (::tcgetattr(fd, &t) != 0) fail(errnoText(errno));
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) fail(errnoText(errno));
    _fd = fd;
  }

  void setBaudRate(int baud) override {
    const speed_t speed = speedFor(baud);
    change([speed](termios& t) {
      ::cfsetispeed(&t, speed);
      ::cfsetospeed(&t, speed);
    });
  }

  void setDataBits(int bits) override {
    tcflag_t size;
    switch (bits) {
      case 5: size = CS5; break;
      case 6: size = CS6; break;
      case 7: size = CS7; break;
      case 8: size = CS8; break;
      default: throw SerialError("unsupported data bits " + std::to_string(bits));
    }
    change([size](termios& t) { t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | size; });
  }

  void setParity(SerialParity parity) override {
    change([parity](termios& t) {
      t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
      if (parity == SerialParity::odd) t.c_cflag |= PARENB | PARODD;
      if (parity == SerialParity::even) t.c_cflag |= PARENB;
    });
  }

  void setStopBits(SerialStopBits stopBits) override {
    change([stopBits](termios& t) {
      if (stopBits == SerialStopBits::two) {
        t.c_cflag |= CSTOPB;
      } else {
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
      }
    });
  }

  // A line the device lacks (a pseudo-terminal has none) is no failure.
  void setDtr(bool on) override { modemLine(TIOCM_DTR, on); }
  void setRts(bool on) override { modemLine(TIOCM_RTS, on); }

  Bytes read(std::size_t maxBytes, Duration wait) override {
    if (_fd < 0) throw SerialError("the port is not open");
    using Clock = std::chrono::steady_clock;
    const bool bounded = wait != noTimeLimit;
    const auto deadline = bounded ? Clock::now() + wait : Clock::time_point::max();
    for (;;) {
      if (_interrupted.load()) return {};
      int timeoutMs = -1;
      if (bounded) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now() +
                                                                                std::chrono::microseconds(999));
        timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      }
      // A loss needs no timed look: a hang-up (the device unplugged, the
      // other end of a pseudo-terminal closed) ends the wait with POLLHUP.
      pollfd fds[2] = {{_fd, POLLIN, 0}, {_wake, POLLIN, 0}};
      const int n = ::poll(fds, 2, timeoutMs);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw SerialError(errnoText(errno));
      }
      if (fds[1].revents != 0) {
        // Taken, so that the next read waits again; an interrupt stays in
        // its flag.
        std::uint64_t count = 0;
        [[maybe_unused]] auto r = ::read(_wake, &count, sizeof count);
        return {};
      }
      if (n == 0) return {};  // the window passed in silence
      const short ev = fds[0].revents;
      if (ev & POLLNVAL) throw SerialError("the port's descriptor is no longer valid");
      Bytes buffer(maxBytes);
      const ssize_t got = ::read(_fd, buffer.data(), buffer.size());
      if (got > 0) {
        buffer.resize(static_cast<std::size_t>(got));
        return buffer;
      }
      if (got == 0) throw SerialError("the device hung up");
      const int err = errno;
      if (err == EINTR) continue;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        if (ev & (POLLHUP | POLLERR)) throw SerialError("the device hung up");
        if (Clock::now() >= deadline) return {};
        continue;  // woken without data; sleep for the rest of the window
      }
      throw SerialError(errnoText(err));
    }
  }

  bool isOpen() override {
    if (_fd < 0) return false;
    termios t{};
    if (::tcgetattr(_fd, &t) == 0) return true;
    const int err = errno;
    close();
    throw SerialError(_path + " does not answer: " + errnoText(err));
  }

  void close() noexcept override {
    if (_fd < 0) return;
    // The exclusive flag can outlive this descriptor on some drivers; clear it
    // so that the next opener (this program, after a reconnect) gets in.
    ::ioctl(_fd, TIOCNXCL);
    ::close(_fd);
    _fd = -1;
  }

  void interrupt() noexcept override {
    _interrupted.store(true);
    wake();
  }

  void wake() noexcept override {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(_wake, &one, sizeof one);
  }

 private:
  template <class F>
  void change(F&& fn) {
    if (_fd < 0) throw SerialError("the port is not open");
    termios t{};
    if (::tcgetattr(_fd, &t) != 0) throw SerialError(errnoText(errno));
    fn(t);
    if (::tcsetattr(_fd, TCSANOW, &t) != 0) throw SerialError(errnoText(errno));
    ::tcflush(_fd, TCIOFLUSH);
  }

  void modemLine(int line, bool on) {
    if (_fd < 0) return;
    ::ioctl(_fd, on ? TIOCMBIS : TIOCMBIC, &line);
  }

  std::string _path;
  int _fd = -1;
  int _wake = -1;
  std::atomic<bool> _interrupted{false};
};

}  // namespace

std::unique_ptr<SerialPort> makeSerialPort(const std::string& path) {
  return std::make_unique<PosixSerialPort>(path);
}

}  // namespace zentik
