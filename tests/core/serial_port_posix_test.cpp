// The termios serial port against real pseudo-terminals.

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <gtest/gtest.h>

#include "core/transport/serial_port.h"
#include "core/transport/serial_transport.h"
#include "tests/support/proc_stats.h"
#include "platform/system/pseudo_terminal.h"
#include "tests/support/serial_helpers.h"

namespace zentik {
namespace {

using testing::readAtLeast;
using namespace std::chrono_literals;

// Drives a serial port made by makeSerialPort() on the device side of a pseudo-terminal while the
// test plays the far end from the controlling side. A typical test opens the port by its slave
// path, writes or hangs up on the other side, then checks what read(), isOpen() or a thrown
// SerialError tells. Where raw bytes matter, configureHubLine() comes after open() and before the
// first write, because changing a setting discards waiting input. Tests share no state: each makes
// its own ports and pseudo-terminals.
TEST(SerialPortPosix, EveryByteValuePassesUnchangedAndInOrder) {
  PseudoTerminal pty;
  auto port = makeSerialPort(pty.slavePath());
  port->open();
  configureHubLine(*port);

  // All 256 values, including CR, LF, XON/XOFF, ^C and DEL, which a cooked
  // line would translate, swallow or act on.
  Bytes expected;
  // The second block runs backwards, 255 down to 0, so a value v follows v - 1 in the first round
  // and v + 1 in the second; expected ends up at 512 bytes.
  for (int round = 0; round < 2; ++round) {
    Bytes block;
    for (int v = 0; v < 256; ++v) block.push_back(static_cast<std::uint8_t>(round == 0 ? v : 255 - v));
    pty.write(block);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  EXPECT_EQ(readAtLeast(*port, expected.size()), expected);
}

TEST(SerialPortPosix, LineIsRaw115200EightNoneOneWithoutHandshaking) {
  PseudoTerminal pty;
  auto port = makeSerialPort(pty.slavePath());
  port->open();
  configureHubLine(*port);

  // Asked of the controlling side, the terminal settings are the device side's.
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.masterFd(), &t), 0);
  EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
  // CSIZE is a mask of several bits, so the masked value is compared with CS8 instead of being
  // tested for non-zero.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  // ICANON would hold bytes back until a line end, ECHO would send the device's own bytes back to
  // it, and ISIG would turn ^C into a signal.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);

  // Each setter changes its own setting only. (A pseudo-terminal forces
  // 8 data bits and no parity, so the stop bits show it here.)
  port->setStopBits(SerialStopBits::two);
  ASSERT_EQ(::tcgetattr(pty.masterFd(), &t), 0);
  EXPECT_EQ(t.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B115200));
  port->setStopBits(SerialStopBits::one);
  ASSERT_EQ(::tcgetattr(pty.masterFd(), &t), 0);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  // termios has no speed constant for 12345 and no character size above CS8, so both must be
  // refused, not rounded to a neighbour.
  EXPECT_THROW(port->setBaudRate(12345), SerialError);
  EXPECT_THROW(port->setDataBits(9), SerialError);
}

TEST(SerialPortPosix, ChangingASettingDiscardsWaitingInput) {
  PseudoTerminal pty;
  auto port = makeSerialPort(pty.slavePath());
  port->open();
  pty.write("stale");
  // Let the bytes reach the device side before the setting is made.
  ::tcdrain(pty.masterFd());
  port->setBaudRate(115200);
  pty.write("fresh");
  // Five bytes are enough to tell: had the old ones survived, they would come first and the result
  // would begin with "stale".
  const Bytes got = readAtLeast(*port, 5);
  EXPECT_EQ(std::string(got.begin(), got.end()), "fresh");
}

TEST(SerialPortPosix, SilentLineReadWaitsTheWindowAndReturnsNothing) {
  PseudoTerminal pty;
  auto port = makeSerialPort(pty.slavePath());
  port->open();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(port->read(4096, 50ms).empty());
  // A read that returned at once would turn the worker's loop into a busy one.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
  EXPECT_TRUE(port->isOpen());
}

TEST(SerialPortPosix, HangUpFailsTheReadAndThenTheStatusQuery) {
  PseudoTerminal pty;
  auto port = makeSerialPort(pty.slavePath());
  port->open();
  pty.hangUp();
  // The failed read must not close the port itself: only then does isOpen() still query the device
  // and throw, where a closed port would just answer false.
  EXPECT_THROW(port->read(4096, 50ms), SerialError);
  try {
    port->isOpen();
    ADD_FAILURE() << "the status query of a hung-up port succeeded";
  } catch (const SerialError& e) {
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text.
    EXPECT_EQ(std::string(e.what()).rfind(pty.slavePath() + " does not answer: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("errno"), std::string::npos) << e.what();
  }
  // The failed query closed the port.
  EXPECT_FALSE(port->isOpen());
}

TEST(SerialPortPosix, MissingAndUnsuitablePathsFailWithTheirCause) {
  auto missing = makeSerialPort("/dev/zentik-no-such-port");
  try {
    missing->open();
    ADD_FAILURE() << "opened a missing port";
  } catch (const SerialError& e) {
    EXPECT_EQ(e.cause(), SerialError::Cause::missing);
    EXPECT_EQ(std::string(e.what()).rfind("no such port", 0), 0u) << e.what();
  }
  // /dev/null exists and can be opened, so the refusal has to come from finding that it is no
  // terminal, and the cause is not missing.
  auto notATerminal = makeSerialPort("/dev/null");
  try {
    notATerminal->open();
    ADD_FAILURE() << "opened /dev/null as a serial port";
  } catch (const SerialError& e) {
    EXPECT_EQ(e.cause(), SerialError::Cause::other);
    EXPECT_STREQ(e.what(), "not a serial port");
  }
  EXPECT_FALSE(missing->isOpen());
}

TEST(SerialPortPosix, PortHeldByAnotherOpenerIsReportedInUse) {
  PseudoTerminal pty;
  struct Holder {
    const char* name;
    std::function<std::function<void()>(const std::string& path)> hold;  // returns the release
  };
  const Holder holders[] = {
      {"another serial port",
       [](const std::string& path) -> std::function<void()> {
         // std::function needs a copyable target, so the release lambda shares ownership of the
         // port, which also keeps it open after hold() returns.
         auto first = std::shared_ptr<SerialPort>(makeSerialPort(path));
         first->open();
         return [first] { first->close(); };
       }},
      {"a program holding the device lock",
       [](const std::string& path) -> std::function<void()> {
         const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
         EXPECT_GE(fd, 0);
         // A flock belongs to the open file description, not the process, so it also shuts out a
         // second open made by this same test. Closing the only descriptor releases it.
         EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
         return [fd] { ::close(fd); };
       }},
  };
  for (const auto& holder : holders) {
    SCOPED_TRACE(holder.name);
    auto release = holder.hold(pty.slavePath());
    auto second = makeSerialPort(pty.slavePath());
    try {
      second->open();
      ADD_FAILURE() << "a held port opened twice";
    } catch (const SerialError& e) {
      EXPECT_EQ(e.cause(), SerialError::Cause::busy);
      EXPECT_STREQ(e.what(), "the port is in use by another program");
    }
    release();
    // Once let go, the port opens (and reads) normally.
    EXPECT_NO_THROW(second->open());
    pty.write("ok");
    EXPECT_EQ(readAtLeast(*second, 2), (Bytes{'o', 'k'}));
    second->close();
  }
}

TEST(SerialPortPosix, InterruptFromAnotherThreadEndsALongRead) {
  PseudoTerminal pty;
  auto port = makeSerialPort(pty.slavePath());
  port->open();
  // Nothing is written on the controlling side, so no arriving byte can end the read in place of
  // the interrupt.
  testing::expectInterruptEndsALongRead(*port);
}

TEST(SerialPortPosix, WakeFromAnotherThreadEndsOneReadWithNoTimeLimit) {
  PseudoTerminal pty;
  auto port = makeSerialPort(pty.slavePath());
  port->open();
  testing::expectWakeEndsOneReadWithNoTimeLimit(*port);
}

TEST(SerialPortPosix, LeavesNoDescriptorBehind) {
  PseudoTerminal pty;
  // Counted once the pseudo-terminal exists, so its own descriptors are in both totals and only
  // those of the ports can make a difference.
  const std::size_t before = testing::openFdCount();
  for (int i = 0; i < 3; ++i) {
    auto port = makeSerialPort(pty.slavePath());
    port->open();
    auto busy = makeSerialPort(pty.slavePath());
    EXPECT_THROW(busy->open(), SerialError);
    port->close();
    auto missing = makeSerialPort("/dev/zentik-no-such-port");
    EXPECT_THROW(missing->open(), SerialError);
  }
  {
    auto dropped = makeSerialPort(pty.slavePath());
    dropped->open();  // closed by its destructor
  }
  EXPECT_EQ(testing::openFdCount(), before);
}

}  // namespace
}  // namespace zentik
