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

#ifndef _WIN32
// Whether the thread `tid` of this process sleeps in one of the calls a read
// waits in. /proc/<pid>/task/<tid>/syscall starts with the number of the
// system call a blocked thread is in ("running" while it runs).
bool sleepsInAWait(long tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
  for (long wait : {
#ifdef SYS_poll
           long{SYS_poll},
#endif
#ifdef SYS_select
           long{SYS_select},
#endif
           long{SYS_ppoll}, long{SYS_pselect6}, long{SYS_read}}) {
    if (number == wait) return true;
  }
  return false;
}
#endif

}  // namespace

void expectInterruptEndsALongRead(SerialPort& port) {
  using namespace std::chrono_literals;
  std::atomic<long> readerId{0};
  auto reading = std::async(std::launch::async, [&] {
#ifdef _WIN32
    readerId = static_cast<long>(::GetCurrentThreadId());
#else
    readerId = static_cast<long>(::syscall(SYS_gettid));
#endif
    return port.read(4096, std::chrono::hours(1));
  });
  // Interrupt only once the read is waiting in the driver: an interrupt that
  // came first would be met by the flag the read checks before it waits, and
  // whether interrupt() ends the wait itself would go untested.
  while (readerId.load() == 0) std::this_thread::yield();
  ASSERT_EQ(reading.wait_for(300ms), std::future_status::timeout) << "a read of an hour on a silent line returned";
#ifndef _WIN32
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!sleepsInAWait(readerId.load()) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(sleepsInAWait(readerId.load())) << "the read never started waiting";
#endif
  port.interrupt();
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "interrupt() did not end the read";
  EXPECT_TRUE(reading.get().empty());
  EXPECT_TRUE(port.isOpen());
  EXPECT_TRUE(port.read(4096, std::chrono::hours(1)).empty());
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
