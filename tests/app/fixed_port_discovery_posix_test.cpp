// --hub-port PATH=SERIAL, as the README has one try the scoreboard: a
// simulated device on a pseudo-terminal behind a link, found by the fixed
// discovery and opened by the real connector through the real serial
// transport. A device rejected on the path must not keep the next one away.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/protocol/hub_frame.h"
#include "core/connection/auto_connector.h"
#include "core/transport/serial_platform.h"
#include "platform/system/pseudo_terminal.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

class FixedPortDiscovery : public testing::VirtualTimeTest {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  void TearDown() override {
    if (!connector) return;
    auto disposed = connector->dispose();
    EXPECT_TRUE(clock.pumpUntil([&] { return disposed.isCompleted(); }));
  }

  // A new device, and the link pointed at it, as `zentik-hub simulate --link` does.
  std::unique_ptr<PseudoTerminal> plugIn() {
    auto device = std::make_unique<PseudoTerminal>();
    ::unlink(link.c_str());
    EXPECT_EQ(::symlink(device->slavePath().c_str(), link.c_str()), 0);
    return device;
  }

  std::vector<DiscoveredPort> scan(const SerialAutoConnector::DiscoverPorts& discover) {
    auto found = discover(hubDeviceSpec);
    clock.flush();
    return found.get();
  }

  void startConnector() {
    connector = std::make_shared<SerialAutoConnector>(std::nullopt, fixedPortDiscovery(link + "=SIM1"),
                                                      createSerialTransport);
    connector->states().listen([this](const AutoConnectState& s) { states.push_back(s); });
    connector->bytes().listen([this](const Bytes& b) { received.insert(received.end(), b.begin(), b.end()); });
    connector->start();
  }

  int opens() const {
    int n = 0;
    for (const auto& s : states) n += s.phase == AutoConnectPhase::identifying;
    return n;
  }

  QTemporaryDir dir;
  const std::string link = dir.filePath("hub").toStdString();
  const DiscoveredPort port{link, "SIM1"};
  std::shared_ptr<SerialAutoConnector> connector;
  std::vector<AutoConnectState> states;
  Bytes received;
};

TEST_F(FixedPortDiscovery, FindsThePortOnlyWhileThePathLeadsToADevice) {
  const auto discover = fixedPortDiscovery(link + "=SIM1");
  EXPECT_TRUE(scan(discover).empty()) << "nothing at the path yet";

  auto device = plugIn();
  EXPECT_EQ(scan(discover), std::vector<DiscoveredPort>{port});
  EXPECT_EQ(scan(discover), std::vector<DiscoveredPort>{port}) << "the same device, still there";

  device->hangUp();  // the pseudo-terminal goes; the link leads nowhere
  EXPECT_TRUE(scan(discover).empty());
  device = plugIn();
  EXPECT_EQ(scan(discover), std::vector<DiscoveredPort>{port});
  ::unlink(link.c_str());
  EXPECT_TRUE(scan(discover).empty());

  // A path without a link, and no serial number given.
  const auto direct = fixedPortDiscovery(device->slavePath());
  EXPECT_EQ(scan(direct), (std::vector<DiscoveredPort>{{device->slavePath(), ""}}));
}

// A foreign device rejected on the path, then a Hub on it: taken over after
// a scan that found the path empty, or between two scans (a second
// simulator started while the first still runs points the link anew).
TEST_F(FixedPortDiscovery, AHubOnThePathOfARejectedDeviceIsOpened) {
  for (const bool gapSeen : {true, false}) {
    SCOPED_TRACE(gapSeen ? "the path empty for a scan" : "the device replaced between two scans");
    states.clear();
    received.clear();
    auto foreign = plugIn();
    startConnector();
    ASSERT_TRUE(clock.pumpUntil([&] { return opens() == 1; }));
    connector->rejectIdentity();
    ASSERT_TRUE(clock.pumpUntil([&] { return !states.empty() && !states.back().ignored.empty(); }));
    clock.advance(3s);
    clock.flush();
    EXPECT_EQ(opens(), 1) << "the rejected device stays aside while it is there";

    std::unique_ptr<PseudoTerminal> hub;
    if (gapSeen) {
      foreign.reset();
      ::unlink(link.c_str());
      clock.advance(1s);
      clock.flush();
      EXPECT_TRUE(states.back().ignored.empty()) << "gone, so no longer ignored";
      hub = plugIn();
    } else {
      hub = plugIn();
      foreign.reset();
    }
    clock.advance(1s);
    clock.advance(1s);
    ASSERT_TRUE(clock.pumpUntil([&] { return opens() == 2; }));
    EXPECT_EQ(states.back().port, port);

    const Bytes frame = encodeHubFrame(1, 3);
    ASSERT_TRUE(hub->write(frame));
    ASSERT_TRUE(clock.pumpUntil([&] { return received.size() >= frame.size(); }));
    EXPECT_EQ(received, frame) << "the bytes are the Hub's";

    auto disposed = connector->dispose();
    ASSERT_TRUE(clock.pumpUntil([&] { return disposed.isCompleted(); }));
    connector.reset();
  }
}

}  // namespace
}  // namespace zentik
