#pragma once
// What the test process holds right now, read from /proc: to show that a
// component leaves no thread or file descriptor behind. Linux only.

#ifndef _WIN32

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

#include "tests/support/virtual_scheduler.h"

namespace zentik::testing {

std::size_t threadCount();
std::size_t openFdCount();
// The first thread of this process whose name starts with `prefix`.
std::optional<pid_t> findThread(const std::string& prefix);
// How often that thread has gone to sleep of its own accord (each wait in a
// driver call is one); nullopt once the thread has gone.
std::optional<long> voluntarySwitches(pid_t tid);

// Like VirtualScheduler::pumpUntil, for conditions that no posted task
// announces (a thread ending, a thread sleeping in a driver): the condition is
// checked again every couple of milliseconds of real waiting.
bool pumpUntilObserved(VirtualScheduler& clock, const std::function<bool()>& done,
                       std::chrono::milliseconds realTimeout = std::chrono::milliseconds(5000));

}  // namespace zentik::testing

#endif  // _WIN32
