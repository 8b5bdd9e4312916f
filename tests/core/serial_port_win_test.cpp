// The Win32 COM port, run under Wine.
//
// The tests that need a live line read ZENTIK_TEST_COM, the name of a COM
// port that Wine maps to a pseudo-terminal whose other side sends the bytes
// 0..255 over and over; tests/core/serial_port_win_pty.py sets that up and
// runs this program. Without it those tests are skipped.

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "core/transport/serial_port.h"
#include "core/transport/serial_transport.h"
#include "tests/support/serial_helpers.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;
using testing::readAtLeast;
using testing::setUpHubLine;

const char* liveCom() {
  const char* com = std::getenv("ZENTIK_TEST_COM");
  return com && *com ? com : nullptr;
}

// The sender repeats 0..255; whatever the starting point, each byte must be
// the one after its predecessor.
void expectCounting(const Bytes& got) {
  ASSERT_GE(got.size(), 2u);
  for (std::size_t i = 1; i < got.size(); ++i) {
    ASSERT_EQ(got[i], static_cast<std::uint8_t>(got[i - 1] + 1)) << "at " << i;
  }
}

TEST(SerialPortWin, MissingPortFailsAsMissing) {
  auto port = makeSerialPort("COM250");
  try {
    port->open();
    ADD_FAILURE() << "opened a port that does not exist";
  } catch (const SerialError& e) {
    EXPECT_EQ(e.cause(), SerialError::Cause::missing) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("no such port (", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("Windows error"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(port->isOpen());
}

class SerialTransportWin : public testing::VirtualTimeTest {};

TEST_F(SerialTransportWin, MissingPortFailsToOpenWithItsName) {
  auto t = SerialTransport::create("COM250");
  auto opened = t->open();
  ASSERT_TRUE(clock.pumpUntil([&] { return opened.isCompleted(); }));
  ASSERT_TRUE(opened.hasError());
  try {
    opened.get();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot open COM250: no such port", 0), 0u) << e.what();
  }
  auto closed = t->close();
  clock.flush();
  EXPECT_TRUE(closed.isCompleted());
}

TEST(SerialPortWin, LiveLineDeliversEveryByteInOrder) {
  const char* com = liveCom();
  if (!com) GTEST_SKIP() << "ZENTIK_TEST_COM is not set (see serial_port_win_pty.py)";
  auto port = makeSerialPort(com);
  port->open();
  setUpHubLine(*port);
  EXPECT_TRUE(port->isOpen());
  expectCounting(readAtLeast(*port, 2048));

  // A second opener is refused while this one holds the port.
  auto second = makeSerialPort(com);
  try {
    second->open();
    ADD_FAILURE() << "a held port opened twice";
  } catch (const SerialError& e) {
    EXPECT_EQ(e.cause(), SerialError::Cause::busy) << e.what();
  }
  port->close();
  EXPECT_FALSE(port->isOpen());
}

TEST(SerialPortWin, InterruptFromAnotherThreadMakesReadsReturnAtOnce) {
  const char* com = liveCom();
  if (!com) GTEST_SKIP() << "ZENTIK_TEST_COM is not set (see serial_port_win_pty.py)";
  auto port = makeSerialPort(com);
  port->open();
  std::thread other([&] { port->interrupt(); });
  other.join();
  // Even with bytes streaming in and an hour's window, the read ends at once
  // with nothing, and the port stays open.
  EXPECT_TRUE(port->read(4096, std::chrono::hours(1)).empty());
  EXPECT_TRUE(port->isOpen());
}

TEST_F(SerialTransportWin, LiveLineThroughTheTransport) {
  const char* com = liveCom();
  if (!com) GTEST_SKIP() << "ZENTIK_TEST_COM is not set (see serial_port_win_pty.py)";
  auto t = SerialTransport::create(com);
  Bytes got;
  std::size_t chunks = 0;
  auto sub = t->bytes().listen([&](const Bytes& b) {
    ++chunks;
    got.insert(got.end(), b.begin(), b.end());
  });
  auto opened = t->open();
  ASSERT_TRUE(clock.pumpUntil([&] { return opened.isCompleted(); }));
  ASSERT_FALSE(opened.hasError());
  ASSERT_TRUE(clock.pumpUntil([&] { return got.size() >= 2048; }));
  expectCounting(got);
  sub.cancel();
  auto closed = t->close();
  // Confirmed by the worker: virtual time does not pass here.
  ASSERT_TRUE(clock.pumpUntil([&] { return closed.isCompleted(); }));
}

}  // namespace
}  // namespace zentik
