#pragma once
// Keeps the screen awake while a Hub is present. Outcomes are never
// inspected: a desktop without the service simply does not get the lock.

#include <memory>

#include "platform/runtime/future.h"

namespace zentik {

class WakeLock {
 public:
  virtual ~WakeLock() = default;
  // Holds (true) or releases (false) the lock. Never fails.
  virtual Future<void> toggle(bool enable) = 0;
};

// The system's wake lock: the desktop's screen-saver inhibit service over
// D-Bus on Linux, SetThreadExecutionState on Windows.
std::shared_ptr<WakeLock> systemWakeLock();

}  // namespace zentik
