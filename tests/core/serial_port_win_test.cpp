// The Win32 COM port, run under Wine.
//
// The tests that need live lines read the names of COM ports that Wine maps
// to pseudo-terminals (ZENTIK_TEST_COM: a device that sends 0..255 over and
// over; ZENTIK_TEST_SILENT_COM: one that never sends; ZENTIK_TEST_HANGUP_COM:
// one that goes away once the file ZENTIK_TEST_HANGUP_FLAG exists;
// ZENTIK_TEST_ANSWERING_COM: one that, a moment after the file
// ZENTIK_TEST_ASK_FLAG is made, removes it and sends 16 bytes at once).
// tests/core/serial_port_win_pty.py sets these up and runs this program;
// without them those tests are skipped.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "core/transport/serial_port.h"
#include "core/transport/serial_transport.h"
#include "tests/support/serial_helpers.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;
using testing::readAtLeast;

const char* envOrNull(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

#define REQUIRE_ENV(var, name)                                                      \
  const char* var = envOrNull(name);                                                \
  if (!var) GTEST_SKIP() << name " is not set (run through serial_port_win_pty.py)"

bool underWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The talking device repeats 0..255; whatever the starting point, each byte
// must be the one after its predecessor.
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

TEST(SerialPortWin, LiveLineDeliversEveryByteInOrder) {
  REQUIRE_ENV(com, "ZENTIK_TEST_COM");
  auto port = makeSerialPort(com);
  port->open();
  configureHubLine(*port);
  EXPECT_TRUE(port->isOpen());
  expectCounting(readAtLeast(*port, 2048));
  port->close();
  EXPECT_FALSE(port->isOpen());
}

TEST(SerialPortWin, HeldPortRefusesASecondOpener) {
  REQUIRE_ENV(com, "ZENTIK_TEST_COM");
  if (underWine()) GTEST_SKIP() << "Wine does not make COM-port opens exclusive";
  auto port = makeSerialPort(com);
  port->open();
  auto second = makeSerialPort(com);
  try {
    second->open();
    ADD_FAILURE() << "a held port opened twice";
  } catch (const SerialError& e) {
    EXPECT_EQ(e.cause(), SerialError::Cause::busy) << e.what();
  }
}

// Told by what the reads return, never by how long they take. On the silent
// line each read ends with its window, with nothing. On the answering line a
// read whose window is an hour is already waiting when the answer comes: it
// returns that answer whole, which it can only do by ending with the first
// byte; one that returned at once would have nothing. A read that waited for
// its window regardless never returns and is ended by interrupt().
TEST(SerialPortWin, AReadEndsWithItsWindowOnASilentLineAndWithTheFirstByteOtherwise) {
  REQUIRE_ENV(silent, "ZENTIK_TEST_SILENT_COM");
  REQUIRE_ENV(answering, "ZENTIK_TEST_ANSWERING_COM");
  REQUIRE_ENV(ask, "ZENTIK_TEST_ASK_FLAG");
  {
    auto port = makeSerialPort(silent);
    port->open();
    configureHubLine(*port);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(port->read(4096, 50ms).empty());
      EXPECT_TRUE(port->isOpen());
    }
  }
  auto port = makeSerialPort(answering);
  port->open();
  configureHubLine(*port);
  std::optional<std::uint8_t> previous;
  for (int i = 0; i < 3; ++i) {
    HANDLE flag = ::CreateFileA(ask, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(flag, INVALID_HANDLE_VALUE);
    ::CloseHandle(flag);
    auto reading = std::async(std::launch::async, [&] { return port->read(4096, std::chrono::hours(1)); });
    // Not a limit on the read: what ends a read that would otherwise wait the hour.
    if (reading.wait_for(60s) != std::future_status::ready) {
      port->interrupt();
      reading.wait();
      FAIL() << "a read of an hour did not end when the answer came";
    }
    const Bytes got = reading.get();
    ASSERT_EQ(got.size(), 16u) << "the answer is one write of 16 bytes";
    EXPECT_EQ(std::count(got.begin(), got.end(), got[0]), 16);
    if (previous) {
      EXPECT_EQ(got[0], static_cast<std::uint8_t>(*previous + 1)) << "an answer came twice";
    }
    previous = got[0];
  }
  EXPECT_TRUE(port->isOpen());
}

// The line settings as the driver holds them, read and written through a
// handle of the test's own.
class RawLine {
 public:
  explicit RawLine(const std::string& com)
      : _handle(::CreateFileA(("\\\\.\\" + com).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
  ~RawLine() {
    if (_handle != INVALID_HANDLE_VALUE) ::CloseHandle(_handle);
  }
  RawLine(const RawLine&) = delete;
  RawLine& operator=(const RawLine&) = delete;

  bool opened() const { return _handle != INVALID_HANDLE_VALUE; }
  DCB get() const {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    EXPECT_TRUE(::GetCommState(_handle, &dcb)) << ::GetLastError();
    return dcb;
  }
  void set(DCB dcb) const { EXPECT_TRUE(::SetCommState(_handle, &dcb)) << ::GetLastError(); }

 private:
  HANDLE _handle;
};

TEST(SerialPortWin, TheHubsLineSettingsReplaceWhateverTheDriverHad) {
  REQUIRE_ENV(com, "ZENTIK_TEST_SILENT_COM");
  {
    // Another program left the line at 9600 baud, 7 bits, even parity, 2 stop bits.
    RawLine before(com);
    ASSERT_TRUE(before.opened()) << ::GetLastError();
    DCB other = before.get();
    other.BaudRate = 9600;
    other.ByteSize = 7;
    other.Parity = EVENPARITY;
    other.fParity = TRUE;
    other.StopBits = TWOSTOPBITS;
    before.set(other);
    // Every line keeps these two; a pseudo-terminal (Wine's COM port in the
    // test runs) keeps 8 bits without parity whatever it is asked.
    const DCB back = before.get();
    ASSERT_EQ(back.BaudRate, 9600u);
    ASSERT_EQ(back.StopBits, TWOSTOPBITS);
  }
  auto port = makeSerialPort(com);
  port->open();
  configureHubLine(*port);
  port->close();

  RawLine after(com);
  ASSERT_TRUE(after.opened()) << ::GetLastError();
  const DCB hub = after.get();
  EXPECT_EQ(hub.BaudRate, 115200u);
  EXPECT_EQ(hub.ByteSize, 8);
  EXPECT_EQ(hub.Parity, NOPARITY);
  EXPECT_EQ(hub.StopBits, ONESTOPBIT);
  EXPECT_FALSE(hub.fOutxCtsFlow);
  EXPECT_FALSE(hub.fOutX);
  EXPECT_FALSE(hub.fInX);
}

TEST(SerialPortWin, InterruptFromAnotherThreadEndsALongRead) {
  REQUIRE_ENV(com, "ZENTIK_TEST_SILENT_COM");
  auto port = makeSerialPort(com);
  port->open();
  testing::expectInterruptEndsALongRead(*port);
}

TEST(SerialPortWin, WakeFromAnotherThreadEndsOneReadWithNoTimeLimit) {
  REQUIRE_ENV(com, "ZENTIK_TEST_SILENT_COM");
  auto port = makeSerialPort(com);
  port->open();
  testing::expectWakeEndsOneReadWithNoTimeLimit(*port);
}

TEST(SerialPortWin, LeavesNoHandleBehind) {
  REQUIRE_ENV(com, "ZENTIK_TEST_COM");
  auto handles = [] {
    DWORD n = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &n);
    return n;
  };
  {
    HANDLE probe = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const bool counted = handles() > 0;
    ::CloseHandle(probe);
    if (!counted) GTEST_SKIP() << "this system does not count a process's handles (Wine reports 0)";
  }
  // Made once first, so that what the runtime sets up on first use is not counted.
  makeSerialPort(com);
  const DWORD before = handles();
  for (int i = 0; i < 3; ++i) {
    auto port = makeSerialPort(com);
    port->open();
    configureHubLine(*port);
    port->read(4096, 10ms);
    port->close();
    auto missing = makeSerialPort("COM250");
    EXPECT_THROW(missing->open(), SerialError);
  }
  {
    auto dropped = makeSerialPort(com);
    dropped->open();  // closed by its destructor
  }
  EXPECT_EQ(handles(), before);
}

class SerialTransportWin : public testing::VirtualTimeTest {
 protected:
  bool await(const Future<void>& f, std::chrono::milliseconds limit = 5000ms) {
    return clock.pumpUntil([&] { return f.isCompleted(); }, limit);
  }
};

TEST_F(SerialTransportWin, MissingPortFailsToOpenWithItsName) {
  auto t = SerialTransport::create("COM250");
  auto opened = t->open();
  ASSERT_TRUE(await(opened));
  EXPECT_EQ(testing::errorText(opened).rfind("cannot open COM250: no such port", 0), 0u)
      << testing::errorText(opened);
  auto closed = t->close();
  clock.flush();
  EXPECT_TRUE(closed.isCompleted());
}

TEST_F(SerialTransportWin, LiveLineThroughTheTransport) {
  REQUIRE_ENV(com, "ZENTIK_TEST_COM");
  auto t = SerialTransport::create(com);
  Bytes got;
  auto sub = t->bytes().listen([&](const Bytes& b) { got.insert(got.end(), b.begin(), b.end()); });
  auto opened = t->open();
  ASSERT_TRUE(await(opened));
  ASSERT_FALSE(opened.hasError()) << testing::errorText(opened);
  ASSERT_TRUE(clock.pumpUntil([&] { return got.size() >= 2048; }));
  expectCounting(got);
  sub.cancel();
  // Confirmed by the worker: the 2 s limit cannot pass on the virtual clock.
  EXPECT_TRUE(await(t->close()));
}

TEST_F(SerialTransportWin, HangUpGivesExactlyOneDisconnectNamingThePort) {
  REQUIRE_ENV(com, "ZENTIK_TEST_HANGUP_COM");
  REQUIRE_ENV(flag, "ZENTIK_TEST_HANGUP_FLAG");
  auto t = SerialTransport::create(com);
  std::vector<TransportEvent> events;
  auto sub = t->events().listen([&](const TransportEvent& e) { events.push_back(e); });
  auto opened = t->open();
  ASSERT_TRUE(await(opened));
  ASSERT_FALSE(opened.hasError()) << testing::errorText(opened);

  HANDLE h = ::CreateFileA(flag, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::CloseHandle(h);

  ASSERT_TRUE(clock.pumpUntil([&] { return !events.empty(); }, 10000ms));
  EXPECT_EQ(events[0].kind, TransportEventKind::disconnected);
  EXPECT_EQ(events[0].message.rfind(std::string(com) + " ", 0), 0u) << events[0].message;
  EXPECT_TRUE(await(t->close()));
  EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace zentik
