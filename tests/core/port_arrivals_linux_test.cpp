// The udev watcher against real tty events: the kernel's (or udev's, where
// udev runs) answer to a write of an action into a device's uevent file, as
// `udevadm trigger` does. Needs the right to write there (root); skipped
// without it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/core/port_arrivals_watcher.h"

namespace zentik {
namespace {

const char* const ptmxEvents = "/sys/class/tty/ptmx/uevent";
const char* const ttyEvents = "/sys/class/tty/tty/uevent";

bool trigger(const char* uevent, const char* action) {
  std::ofstream file(uevent);
  file << action;
  file.flush();
  return static_cast<bool>(file);
}

TEST_F(PortArrivalWatcher, ReportsAnAddedTtyAndNothingElse) {
  ASSERT_TRUE(clock.pumpUntil([&] { return ready || ended; }));
  ASSERT_TRUE(ready) << "no udev monitor could be had";
  if (!trigger(ttyEvents, "change")) GTEST_SKIP() << "cannot write " << ttyEvents;
  ASSERT_TRUE(trigger(ptmxEvents, "add"));
  // Events come in order: a notice for the change would come first.
  ASSERT_TRUE(clock.pumpUntil([&] { return !notices.empty(); })) << "no tty event reached the monitor";
  EXPECT_EQ(notices, std::vector<std::string>{"/dev/ptmx"});
}

}  // namespace
}  // namespace zentik
