#include <windows.h>

#include "platform/system/wake_lock.h"

namespace zentik {
namespace {

class ExecutionStateWakeLock : public WakeLock {
 public:
  Future<void> toggle(bool enable) override {
    // Per-thread state: called on the main thread, which lives for the run.
    SetThreadExecutionState(enable ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
    return Future<void>::done();
  }
};

}  // namespace

std::shared_ptr<WakeLock> systemWakeLock() { return std::make_shared<ExecutionStateWakeLock>(); }

}  // namespace zentik
