#include "tests/support/serial_helpers.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fstream>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zentik::testing {

Bytes readAtLeast(SerialPort& port, std::size_t count) {
  Bytes got;
  for (int silent = 0; got.size() < count && silent < 100;) {
    Bytes b = port.read(4096, std::chrono::milliseconds(50));
    if (b.empty()) ++silent;
    got.insert(got.end(), b.begin(), b.end());
  }
  return got;
}

namespace {

// A read that a failed check leaves waiting is interrupted before its
// future's end would wait for it for good.
struct EndOnExit {
  SerialPort& port;
  std::future<Bytes>& reading;
  ~EndOnExit() {
    if (reading.valid() && reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) port.interrupt();
  }
};

long currentThreadId() {
#ifdef _WIN32
  return static_cast<long>(::GetCurrentThreadId());
#else
  return static_cast<long>(::syscall(SYS_gettid));
#endif
}

#ifndef _WIN32
// The system call the thread `tid` of this process is blocked in: its number,
// then its six arguments. /proc/<pid>/task/<tid>/syscall holds them (in
// hexadecimal) while it is blocked ("running" while it runs).
std::vector<unsigned long long> blockedSyscall(long tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string word;
  std::vector<unsigned long long> call;
  if (!(in >> word) || word == "running" || word == "-1") return call;
  call.push_back(std::stoull(word));
  for (int i = 0; i < 6 && in >> word; ++i) call.push_back(std::stoull(word, nullptr, 16));
  return call.size() == 7 ? call : std::vector<unsigned long long>{};
}

// Whether that thread sleeps in one of the calls a read waits in.
bool sleepsInAWait(long tid) {
  const auto call = blockedSyscall(tid);
  if (call.empty()) return false;
  for (long wait : {
#ifdef SYS_poll
           long{SYS_poll},
#endif
#ifdef SYS_select
           long{SYS_select},
#endif
           long{SYS_ppoll}, long{SYS_pselect6}, long{SYS_read}}) {
    if (static_cast<long>(call[0]) == wait) return true;
  }
  return false;
}
#endif

}  // namespace

#ifndef _WIN32
std::optional<bool> pollHasNoTimeLimit(long tid) {
  const auto call = blockedSyscall(tid);
  if (call.empty()) return std::nullopt;
#ifdef SYS_poll
  // The timeout is an int: -1 for none.
  if (call[0] == SYS_poll) return static_cast<int>(call[3] & 0xffffffffu) == -1;
#endif
  // The timeout is a pointer: null for none.
  if (call[0] == SYS_ppoll) return call[3] == 0;
  return std::nullopt;
}
#endif

void expectWakeEndsOneReadWithNoTimeLimit(SerialPort& port) {
  using namespace std::chrono_literals;
  // A wake that comes before the read is kept for it, or a message that
  // arrives just before its worker reads would wait for the next byte.
  port.wake();
  auto early = std::async(std::launch::async, [&] { return port.read(4096, SerialPort::noTimeLimit); });
  const EndOnExit endEarly{port, early};
  ASSERT_EQ(early.wait_for(10s), std::future_status::ready) << "a wake before the read was lost";
  EXPECT_TRUE(early.get().empty());

  std::atomic<long> readerId{0};
  auto reading = std::async(std::launch::async, [&] {
    readerId = currentThreadId();
    return port.read(4096, SerialPort::noTimeLimit);
  });
  const EndOnExit endReading{port, reading};
  while (readerId.load() == 0) std::this_thread::yield();
#ifndef _WIN32
  std::optional<bool> untimed;
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!(untimed = pollHasNoTimeLimit(readerId.load())) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(untimed.has_value()) << "the read never started waiting";
  EXPECT_TRUE(*untimed) << "the read's wait has a time limit";
#else
  ASSERT_EQ(reading.wait_for(300ms), std::future_status::timeout) << "a read with no time limit returned";
#endif
  port.wake();
  ASSERT_EQ(reading.wait_for(10s), std::future_status::ready) << "wake() did not end the read";
  EXPECT_TRUE(reading.get().empty());
  EXPECT_TRUE(port.isOpen());

  // The wake is spent: the next read waits again, until an interrupt.
  expectInterruptEndsALongRead(port, SerialPort::noTimeLimit);
}

void expectInterruptEndsALongRead(SerialPort& port, Duration wait) {
  using namespace std::chrono_literals;
  std::atomic<long> readerId{0};
  auto reading = std::async(std::launch::async, [&] {
    readerId = currentThreadId();
    return port.read(4096, wait);
  });
  // Interrupt only once the read is waiting in the driver: an interrupt that
  // came first would be met by the flag the read checks before it waits, and
  // whether interrupt() ends the wait itself would go untested.
  while (readerId.load() == 0) std::this_thread::yield();
  ASSERT_EQ(reading.wait_for(300ms), std::future_status::timeout) << "a long read on a silent line returned";
#ifndef _WIN32
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!sleepsInAWait(readerId.load()) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(sleepsInAWait(readerId.load())) << "the read never started waiting";
#endif
  port.interrupt();
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "interrupt() did not end the read";
  EXPECT_TRUE(reading.get().empty());
  EXPECT_TRUE(port.isOpen());
  EXPECT_TRUE(port.read(4096, wait).empty());
}

std::string errorText(const Future<void>& f) {
  try {
    f.get();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace zentik::testing
