// The udev watcher against real tty events: the kernel's (or udev's, where
// udev runs) answer to a write of an action into a device's uevent file, as
// `udevadm trigger` does. Needs the right to write there (root); skipped
// without it.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/transport/port_arrivals_internal.h"
#include "tests/support/virtual_time.h"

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

class PortArrivalWatcher : public testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    replies.listen([this](const Message& m) {
      if (!m.has_value()) ended = true;
      if (std::any_cast<PortArrivalWatchReady>(&m)) ready = true;
      if (const auto* n = std::any_cast<PortArrivalNotice>(&m)) notices.push_back(n->device);
    });
    worker = Worker::spawn([](const Message& start) { runPortArrivalWatcher(std::any_cast<SendPort>(start)); },
                           replies.sendPort(), "port arrivals test", replies.sendPort());
  }
  void TearDown() override { worker->kill(); }

  ReceivePort replies;
  std::unique_ptr<Worker> worker;
  bool ready = false;
  bool ended = false;
  std::vector<std::string> notices;
};

TEST_F(PortArrivalWatcher, ReportsAnAddedTtyAndNothingElse) {
  ASSERT_TRUE(clock.pumpUntil([&] { return ready || ended; }));
  ASSERT_TRUE(ready) << "no udev monitor could be had";
  if (!trigger(ttyEvents, "change")) GTEST_SKIP() << "cannot write " << ttyEvents;
  ASSERT_TRUE(trigger(ptmxEvents, "add"));
  // Events come in order: a notice for the change would come first.
  ASSERT_TRUE(clock.pumpUntil([&] { return !notices.empty(); })) << "no tty event reached the monitor";
  EXPECT_EQ(notices, std::vector<std::string>{"/dev/ptmx"});
}

TEST_F(PortArrivalWatcher, AStopWakesTheWaitAndEndsTheWorker) {
  ASSERT_TRUE(clock.pumpUntil([&] { return ready || ended; }));
  ASSERT_TRUE(ready);
  // The worker sleeps on the monitor with no timeout: only the stop wakes it.
  worker->kill();
  EXPECT_TRUE(worker->hasEnded()) << "the worker was still waiting after the stop";
  EXPECT_TRUE(clock.pumpUntil([&] { return ended; }));
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace zentik
