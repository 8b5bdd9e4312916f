// A simulated Hub on a pseudo-terminal, found and opened by the real
// connector through the real serial transport and its worker thread.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "core/connection/auto_connector.h"
#include "core/transport/serial_platform.h"
#include "tests/support/virtual_time.h"
#include "platform/system/pseudo_terminal.h"

namespace zentik {
namespace {

class HubLinkOverPty : public testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    connector = std::make_shared<SerialAutoConnector>(
        std::nullopt,
        [this](UsbDeviceSpec) {
          // Evaluated anew on each scan, so resetting or replacing `hub` is all it takes to stage
          // an unplug or a re-plug.
          std::vector<DiscoveredPort> found;
          if (hub) found.push_back(DiscoveredPort{hub->slavePath(), "SIM0001"});
          return Future<std::vector<DiscoveredPort>>::value(found);
        },
        createSerialTransport);
    connector->states().listen([this](const AutoConnectState& s) { states.push_back(s); });
    connector->bytes().listen([this](const Bytes& b) { received.insert(received.end(), b.begin(), b.end()); });
  }

  void TearDown() override {
    // Pumps instead of blocking, because tasks posted to this thread run only when the clock is
    // flushed.
    auto disposed = connector->dispose();
    EXPECT_TRUE(clock.pumpUntil([&] { return disposed.isCompleted(); }));
  }

  bool waitForPhase(AutoConnectPhase phase) {
    // Looks at the latest state after each flush: a phase entered and left within one flush goes
    // unseen.
    return clock.pumpUntil([&] { return !states.empty() && states.back().phase == phase; });
  }
  int count(AutoConnectPhase phase) const {
    int n = 0;
    for (const auto& s : states) n += s.phase == phase;
    return n;
  }

  std::unique_ptr<PseudoTerminal> hub = std::make_unique<PseudoTerminal>();
  std::shared_ptr<SerialAutoConnector> connector;
  std::vector<AutoConnectState> states;
  Bytes received;
};

TEST_F(HubLinkOverPty, FindsTheHubPassesItsBytesAndFindsItAgainAfterAnUnplug) {
  connector->start();
  ASSERT_TRUE(waitForPhase(AutoConnectPhase::identifying));
  EXPECT_EQ(states.back().port, (DiscoveredPort{hub->slavePath(), "SIM0001"}));

  Bytes sent = encodeHubFrame(7, 3);
  const Bytes second = encodeHubFrame(8, 0);
  sent.insert(sent.end(), second.begin(), second.end());
  ASSERT_TRUE(hub->write(sent));
  // The two frames may arrive in several chunks, so the wait is for the total size and not for a
  // number of callbacks.
  ASSERT_TRUE(clock.pumpUntil([&] { return received.size() == sent.size(); }));
  EXPECT_EQ(received, sent);
  connector->confirmIdentity();

  // Unplugged: the master side goes away; the port is not found any more.
  hub.reset();
  ASSERT_TRUE(waitForPhase(AutoConnectPhase::searching));
  // The wait before saw identifying replaced by searching, so a count of 1 also shows that start()
  // recorded no searching state of its own.
  EXPECT_EQ(count(AutoConnectPhase::searching), 1);
  clock.advance(std::chrono::seconds(3));  // scans find nothing
  clock.flush();
  EXPECT_EQ(count(AutoConnectPhase::searching), 1) << "one searching state per loss";

  // Plugged back in (a new device path, as after a real re-plug).
  hub = std::make_unique<PseudoTerminal>();
  // Virtual time brings on the next scan; opening the port then takes real time on the worker,
  // hence the separate wait.
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitForPhase(AutoConnectPhase::identifying));
  EXPECT_EQ(states.back().port->path, hub->slavePath());
  // Without this the 16 bytes of the first link would still be counted, and the wait for one
  // 8-byte frame could not succeed.
  received.clear();
  ASSERT_TRUE(hub->write(encodeHubFrame(9, 1)));
  ASSERT_TRUE(clock.pumpUntil([&] { return received.size() == 8; }));
}

}  // namespace
}  // namespace zentik
