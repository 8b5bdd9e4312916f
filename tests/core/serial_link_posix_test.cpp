// The auto connector driving the real serial transport on a pseudo-terminal:
// the link as the scoreboard meets it, with only the port discovery faked.
// The main thread runs on virtual time and no virtual time passes here, so
// nothing in these tests waits out the 2 s close limit.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/connection/auto_connector.h"
#include "core/transport/serial_platform.h"
#include "core/transport/serial_transport.h"
#include "tests/support/proc_stats.h"
#include "platform/system/pseudo_terminal.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

// What the worker does with its port, seen from the test thread: it may be
// held before opening the port, and counts the reads it begins. The worker
// reports "opened" before its first read and posts each chunk before the
// read that follows it, so these counts tell what is already waiting in the
// main thread's queue without running any of it.
struct PortWatch {
  std::mutex mutex;
  std::condition_variable changed;
  bool holdOpen = false;
  std::atomic<int> readsBegun{0};
  std::atomic<int> firstReadWithBytes{0};

  void release() {
    {
      std::lock_guard lock(mutex);
      holdOpen = false;
    }
    changed.notify_all();
  }
  void waitUntilReleased() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !holdOpen; });
  }
};

class WatchedPort final : public SerialPort {
 public:
  WatchedPort(std::unique_ptr<SerialPort> port, std::shared_ptr<PortWatch> watch)
      : _port(std::move(port)), _watch(std::move(watch)) {}

  const std::string& path() const override { return _port->path(); }
  void open() override {
    _watch->waitUntilReleased();
    _port->open();
  }
  void setBaudRate(int baud) override { _port->setBaudRate(baud); }
  void setDataBits(int bits) override { _port->setDataBits(bits); }
  void setParity(SerialParity parity) override { _port->setParity(parity); }
  void setStopBits(SerialStopBits stopBits) override { _port->setStopBits(stopBits); }
  void setDtr(bool on) override { _port->setDtr(on); }
  void setRts(bool on) override { _port->setRts(on); }
  Bytes read(std::size_t maxBytes, Duration wait) override {
    const int n = ++_watch->readsBegun;
    Bytes bytes = _port->read(maxBytes, wait);
    int none = 0;
    if (!bytes.empty()) _watch->firstReadWithBytes.compare_exchange_strong(none, n);
    return bytes;
  }
  bool isOpen() override { return _port->isOpen(); }
  void close() noexcept override { _port->close(); }
  void interrupt() noexcept override {
    _watch->release();
    _port->interrupt();
  }
  void wake() noexcept override { _port->wake(); }

 private:
  std::unique_ptr<SerialPort> _port;
  std::shared_ptr<PortWatch> _watch;
};

// Waits in real time for the worker, running nothing on the main thread: as
// if the main thread were busy with something else meanwhile.
bool whileMainThreadBusy(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}


class SerialLinkPosix : public testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    connector = std::make_shared<SerialAutoConnector>(
        std::nullopt, [this](UsbDeviceSpec) { return Future<std::vector<DiscoveredPort>>::value(present); },
        [this](const DiscoveredPort& port, UsbDeviceSpec spec) -> std::shared_ptr<LinkTransport> {
          if (!watch) return createSerialTransport(port, spec);
          return SerialTransport::create(port.path, [w = watch](const std::string& path) {
            return std::make_unique<WatchedPort>(makeSerialPort(path), w);
          });
        });
    bytesSub = connector->bytes().listen([this](const Bytes& b) { received.append(b.begin(), b.end()); });
    statesSub = connector->states().listen([this](const AutoConnectState& s) { phases.push_back(s.phase); });
  }

  void TearDown() override {
    if (watch) watch->release();
    bytesSub.cancel();
    statesSub.cancel();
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
  // Starts the connector with the worker held before it opens the port, and
  // lets the first scan run up to that point.
  void startHeld() {
    watch = std::make_shared<PortWatch>();
    watch->holdOpen = true;
    connector->start();
    clock.flush();
    ASSERT_TRUE(whileMainThreadBusy([] { return testing::findThread("serial ").has_value(); }))
        << "the worker is on its way";
  }

  std::shared_ptr<PortWatch> watch;
  Subscription bytesSub, statesSub;
  std::string received;
  std::vector<AutoConnectPhase> phases;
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

TEST_F(SerialLinkPosix, AFrameWrittenRightAfterTheOpenArrives) {
  startHeld();
  watch->release();
  ASSERT_TRUE(whileMainThreadBusy([&] { return watch->readsBegun >= 1; })) << "opened, not yet handled";
  const std::string frame = "frame001";
  pty.write(frame);
  ASSERT_TRUE(whileMainThreadBusy([&] {
    const int first = watch->firstReadWithBytes;
    return first > 0 && watch->readsBegun > first;
  })) << "the chunk is queued behind the opened report";

  ASSERT_TRUE(clock.pumpUntil([&] { return received.size() >= frame.size(); })) << "the first bytes were lost";
  EXPECT_EQ(received, frame);
  EXPECT_EQ(connector->state().phase, AutoConnectPhase::identifying);
}

TEST_F(SerialLinkPosix, AHangUpRightAfterTheOpenWhileTheMainThreadIsBusyEndsInSearching) {
  startHeld();
  watch->release();
  ASSERT_TRUE(whileMainThreadBusy([&] { return watch->readsBegun >= 1; }));
  present.clear();
  pty.hangUp();
  // The worker has reported the loss and ended before the main thread has
  // handled even its "opened" report.
  ASSERT_TRUE(whileMainThreadBusy([&] { return testing::threadCount() == baseThreads; }));

  ASSERT_TRUE(clock.pumpUntil([&] { return !phases.empty() && phases.back() == AutoConnectPhase::searching; }))
      << "stuck in " << toString(connector->state());
  EXPECT_EQ(phases, (std::vector<AutoConnectPhase>{AutoConnectPhase::identifying, AutoConnectPhase::searching}));
  EXPECT_FALSE(connector->state().port.has_value());
}

}  // namespace
}  // namespace zentik
