// The auto connector driving the real serial transport on a pseudo-terminal:
// the link as the scoreboard meets it, with only the port discovery faked.
// The main thread runs on virtual time and no virtual time passes here, so
// nothing in these tests waits out the 2 s close limit.

#include <gtest/gtest.h>

#include "core/connection/auto_connector.h"
#include "core/transport/serial_platform.h"
#include "tests/support/proc_stats.h"
#include "platform/pseudo_terminal.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {


class SerialLinkPosix : public testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    connector = std::make_shared<SerialAutoConnector>(
        std::nullopt, [this](UsbDeviceSpec) { return Future<std::vector<DiscoveredPort>>::value(present); },
        createSerialTransport);
    bytesSub = connector->bytes().listen([this](const Bytes& b) { received.append(b.begin(), b.end()); });
  }

  void TearDown() override {
    bytesSub.cancel();
    auto disposed = connector->dispose();
    EXPECT_TRUE(clock.pumpUntil([&] { return disposed.isCompleted(); }));
    EXPECT_EQ(testing::threadCount(), baseThreads);
  }

  bool phaseBecomes(AutoConnectPhase phase) {
    return clock.pumpUntil([&] { return connector->state().phase == phase; });
  }

  PseudoTerminal pty;
  const std::size_t baseThreads = testing::threadCount();
  std::vector<DiscoveredPort> present{{pty.slavePath(), "HUB1"}};
  std::shared_ptr<SerialAutoConnector> connector;
  Subscription bytesSub;
  std::string received;
};

TEST_F(SerialLinkPosix, HubIsOpenedReadAndOnUnplugGivenUpAtOnce) {
  connector->start();
  ASSERT_TRUE(phaseBecomes(AutoConnectPhase::identifying));
  EXPECT_EQ(connector->state().port, present.front());

  pty.write("frame001");
  ASSERT_TRUE(clock.pumpUntil([&] { return received.size() >= 8; }));
  EXPECT_EQ(received, "frame001");
  connector->confirmIdentity();
  ASSERT_TRUE(phaseBecomes(AutoConnectPhase::connected));

  // Unplugged: the line hangs up and the port leaves the system's list.
  present.clear();
  pty.hangUp();
  ASSERT_TRUE(phaseBecomes(AutoConnectPhase::searching));
  EXPECT_FALSE(connector->state().port.has_value());
  EXPECT_TRUE(testing::pumpUntilObserved(clock, [&] { return testing::threadCount() == baseThreads; }));
}

TEST_F(SerialLinkPosix, PortHeldByAnotherProgramIsOpenedOnceFree) {
  auto other = createSerialTransport(present.front(), hubDeviceSpec);
  auto otherOpened = other->open();
  ASSERT_TRUE(clock.pumpUntil([&] { return otherOpened.isCompleted(); }));
  ASSERT_FALSE(otherOpened.hasError());

  connector->start();
  // The refused open leaves the connector searching.
  clock.advance(connector->scanInterval);
  EXPECT_TRUE(testing::pumpUntilObserved(clock, [&] { return testing::threadCount() == baseThreads + 1; }));
  EXPECT_EQ(connector->state().phase, AutoConnectPhase::searching);

  auto otherClosed = other->close();
  ASSERT_TRUE(clock.pumpUntil([&] { return otherClosed.isCompleted(); }));
  // Once free, and after the hold-off of a port that failed to open, it opens.
  clock.advance(connector->retryDelay);
  ASSERT_TRUE(phaseBecomes(AutoConnectPhase::identifying));
}

}  // namespace
}  // namespace zentik
