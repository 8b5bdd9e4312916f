#pragma once
// What the test process holds right now, read from /proc: to show that a
// component leaves no thread or file descriptor behind. Linux only.

#ifndef _WIN32

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zentik::testing {

std::size_t threadCount();
std::size_t openFdCount();
// The first thread of this process whose name starts with `prefix`.
std::optional<pid_t> findThread(const std::string& prefix);
// How often that thread has gone to sleep of its own accord (each wait in a
// driver call is one); nullopt once the thread has gone.
std::optional<long> voluntarySwitches(pid_t tid);

}  // namespace zentik::testing

#endif  // _WIN32
