// The serial transport with its real worker thread, on real pseudo-terminals.
// The main thread runs on virtual time: the 2 s close limit can only pass when
// a test lets it, so a close that completes here was confirmed by the worker.

#include <gtest/gtest.h>

#include "core/transport/serial_platform.h"
#include "core/transport/serial_transport.h"
#include "tests/support/proc_stats.h"
#include "platform/system/pseudo_terminal.h"
#include "tests/support/serial_helpers.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using testing::errorText;


class SerialTransportPosix : public testing::VirtualTimeTest {
 protected:
  // Everything the transport published, as its owner would see it.
  struct Recorder {
    std::vector<Bytes> chunks;
    std::vector<TransportEvent> events;
    Subscription bytesSub, eventsSub;
    std::size_t byteCount() const {
      std::size_t n = 0;
      for (const auto& c : chunks) n += c.size();
      return n;
    }
    std::string text() const {
      std::string s;
      for (const auto& c : chunks) s.append(c.begin(), c.end());
      return s;
    }
  };

  void TearDown() override {
    // Whatever a test did, nothing of the transports is left running.
    for (auto& r : _recorders) {
      r->bytesSub.cancel();
      r->eventsSub.cancel();
    }
    EXPECT_EQ(testing::threadCount(), _baseThreads);
  }

  Recorder& record(LinkTransport& t) {
    auto r = std::make_unique<Recorder>();
    auto* raw = r.get();
    raw->bytesSub = t.bytes().listen([raw](const Bytes& b) { raw->chunks.push_back(b); });
    raw->eventsSub = t.events().listen([raw](const TransportEvent& e) { raw->events.push_back(e); });
    _recorders.push_back(std::move(r));
    return *raw;
  }

  bool await(const Future<void>& f) {
    return clock.pumpUntil([&] { return f.isCompleted(); });
  }

  void openOk(LinkTransport& t) {
    auto f = t.open();
    ASSERT_TRUE(await(f));
    ASSERT_FALSE(f.hasError()) << errorText(f);
  }

  // Asks for close() and open() back to back, on an open port or right after
  // a first open() (then still in flight); returns the calls in order.
  std::vector<Future<void>> closeThenOpen(LinkTransport& t, bool fromOpenPort) {
    std::vector<Future<void>> calls;
    if (fromOpenPort) {
      openOk(t);
    } else {
      calls.push_back(t.open());
    }
    calls.push_back(t.close());
    calls.push_back(t.open());
    return calls;
  }

  // Waits until the worker thread has ended, then handles what it posted last.
  void awaitWorkerGone() {
    ASSERT_TRUE(testing::pumpUntilObserved(clock, [&] { return testing::threadCount() == _baseThreads; }));
    clock.flush();
  }

  PseudoTerminal pty;
  const std::size_t _baseThreads = testing::threadCount();
  std::vector<std::unique_ptr<Recorder>> _recorders;
};

TEST_F(SerialTransportPosix, BytesArriveInOrderAsNonEmptyChunks) {
  auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  auto& seen = record(*t);
  openOk(*t);

  pty.write("abc");
  ASSERT_TRUE(clock.pumpUntil([&] { return seen.byteCount() >= 3; }));
  pty.write(std::vector<std::uint8_t>{0x00, 0x0d, 0x0a, 0xff, 0x13});
  ASSERT_TRUE(clock.pumpUntil([&] { return seen.byteCount() >= 8; }));

  EXPECT_EQ(seen.text(), std::string("abc\x00\x0d\x0a\xff\x13", 8));
  for (const auto& c : seen.chunks) EXPECT_FALSE(c.empty());
  EXPECT_TRUE(seen.events.empty());
  EXPECT_TRUE(await(t->close()));
}

TEST_F(SerialTransportPosix, LongBurstArrivesWholeInChunksOfAtMost4096Bytes) {
  auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  auto& seen = record(*t);
  openOk(*t);

  std::vector<std::uint8_t> burst(20000);
  for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<std::uint8_t>(i * 7);
  pty.write(burst);
  ASSERT_TRUE(clock.pumpUntil([&] { return seen.byteCount() >= burst.size(); }));

  EXPECT_EQ(seen.text(), std::string(burst.begin(), burst.end()));
  for (const auto& c : seen.chunks) EXPECT_LE(c.size(), SerialTransport::readMaxBytes);
  EXPECT_TRUE(await(t->close()));
}

// A silent Hub costs nothing: the worker sleeps in the driver with no time
// limit, yet a close asked for wakes it at once (no virtual time passes, so
// the 2 s limit cannot end it) and a hang-up is still noticed at once.
TEST_F(SerialTransportPosix, OnASilentLineTheWorkerSleepsWithNoTimeLimitUntilACloseOrAHangUp) {
  for (const bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "hang-up" : "close");
    PseudoTerminal line;
    auto t = createSerialTransport(DiscoveredPort{line.slavePath(), "S1"}, hubDeviceSpec);
    auto& seen = record(*t);
    openOk(*t);

    const auto worker = testing::findThread("serial ");
    ASSERT_TRUE(worker.has_value());
    std::optional<bool> untimed;
    ASSERT_TRUE(testing::pumpUntilObserved(clock, [&] { return (untimed = testing::pollHasNoTimeLimit(*worker)).has_value(); }));
    EXPECT_TRUE(*untimed) << "a timed wait wakes the worker on a silent line";
    clock.flush();
    EXPECT_TRUE(seen.chunks.empty());
    EXPECT_TRUE(seen.events.empty());

    if (hangUp) {
      line.hangUp();
      ASSERT_TRUE(clock.pumpUntil([&] { return !seen.events.empty(); }));
      EXPECT_EQ(seen.events[0].kind, TransportEventKind::disconnected);
      awaitWorkerGone();
    }
    auto closed = t->close();
    ASSERT_TRUE(await(closed));
    EXPECT_FALSE(closed.hasError());
    EXPECT_EQ(seen.events.size(), hangUp ? 1u : 0u) << "a close asked for is no loss";
    awaitWorkerGone();
  }
}

TEST_F(SerialTransportPosix, HangUpGivesExactlyOneDisconnectThenCloseCompletesAtOnce) {
  auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  auto& seen = record(*t);
  openOk(*t);
  pty.write("hello");
  ASSERT_TRUE(clock.pumpUntil([&] { return seen.byteCount() >= 5; }));

  pty.hangUp();
  ASSERT_TRUE(clock.pumpUntil([&] { return !seen.events.empty(); }));
  awaitWorkerGone();

  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0].kind, TransportEventKind::disconnected);
  EXPECT_EQ(seen.events[0].message.rfind(pty.slavePath() + " ", 0), 0u) << seen.events[0].message;
  EXPECT_EQ(seen.text(), "hello");

  // The worker has ended, so there is nothing to wait for: no virtual time
  // passes here, and the close must not need the 2 s limit.
  auto closed = t->close();
  clock.flush();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_FALSE(closed.hasError());
  EXPECT_EQ(seen.events.size(), 1u);
}

TEST_F(SerialTransportPosix, MissingPortFailsToOpenAndLeavesNoThread) {
  const std::string path = "/dev/zentik-no-such-port";
  auto t = createSerialTransport(DiscoveredPort{path, ""}, hubDeviceSpec);
  auto& seen = record(*t);
  auto opened = t->open();
  ASSERT_TRUE(await(opened));
  ASSERT_TRUE(opened.hasError());
  EXPECT_EQ(errorText(opened).rfind("cannot open " + path + ": no such port", 0), 0u) << errorText(opened);
  EXPECT_EQ(testing::threadCount(), _baseThreads);
  EXPECT_TRUE(seen.events.empty());
  EXPECT_TRUE(await(t->close()));
}

TEST_F(SerialTransportPosix, PortHeldByAnotherOpenerFailsClearlyAndTheHolderKeepsReading) {
  auto holder = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  auto& holderSeen = record(*holder);
  openOk(*holder);

  auto second = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  auto opened = second->open();
  ASSERT_TRUE(await(opened));
  ASSERT_TRUE(opened.hasError());
  EXPECT_EQ(errorText(opened), "cannot open " + pty.slavePath() + ": the port is in use by another program");
  EXPECT_TRUE(await(second->close()));
  EXPECT_EQ(testing::threadCount(), _baseThreads + 1);

  pty.write("still here");
  ASSERT_TRUE(clock.pumpUntil([&] { return holderSeen.byteCount() >= 10; }));
  EXPECT_EQ(holderSeen.text(), "still here");
  EXPECT_TRUE(await(holder->close()));
}

TEST_F(SerialTransportPosix, CloseWhileReadingIsConfirmedByTheWorkerWithinAboutOneWindow) {
  auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  auto& seen = record(*t);
  openOk(*t);
  pty.write("x");
  ASSERT_TRUE(clock.pumpUntil([&] { return seen.byteCount() >= 1; }));

  const auto start = std::chrono::steady_clock::now();
  auto closed = t->close();
  ASSERT_TRUE(await(closed));
  // Loosely: one 50 ms window plus the teardown, far from the 2 s limit
  // (which in any case cannot pass on the virtual clock).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(closed.hasError());
  EXPECT_EQ(testing::threadCount(), _baseThreads);
  EXPECT_TRUE(seen.events.empty());

  // The port was let go: another opener gets it.
  auto next = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  openOk(*next);
  EXPECT_TRUE(await(next->close()));
}

TEST_F(SerialTransportPosix, OpenWhileOpeningOrOpenStartsNoSecondWorker) {
  auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  auto& seen = record(*t);
  auto first = t->open();
  auto joined = t->open();
  ASSERT_TRUE(await(first));
  ASSERT_TRUE(await(joined));
  EXPECT_FALSE(first.hasError()) << errorText(first);
  EXPECT_FALSE(joined.hasError()) << errorText(joined);
  EXPECT_EQ(testing::threadCount(), _baseThreads + 1);

  auto again = t->open();
  clock.flush();
  EXPECT_TRUE(again.isCompleted());
  EXPECT_FALSE(again.hasError());
  EXPECT_EQ(testing::threadCount(), _baseThreads + 1);

  pty.write("one");
  ASSERT_TRUE(clock.pumpUntil([&] { return seen.byteCount() >= 3; }));
  EXPECT_EQ(seen.text(), "one");
  EXPECT_TRUE(await(t->close()));
}

TEST_F(SerialTransportPosix, OpenCloseOpenCloseBackToBackLeavesThePortClosed) {
  // From an open port (the second open waits for the first close) and from a
  // fresh one (the first open is still in flight when the first close comes).
  for (const bool openFirst : {true, false}) {
    SCOPED_TRACE(openFirst ? "from an open port" : "from a fresh transport");
    auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
    auto& seen = record(*t);
    auto calls = closeThenOpen(*t, openFirst);
    calls.push_back(t->close());
    for (const auto& call : calls) ASSERT_TRUE(await(call));
    clock.flush();
    EXPECT_TRUE(calls.end()[-2].hasError()) << "an open asked for before the last close does not succeed";
    EXPECT_FALSE(calls.back().hasError());

    // Nothing holds the port any more: no worker, and another opener gets it.
    awaitWorkerGone();
    auto next = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
    auto& nextSeen = record(*next);
    openOk(*next);
    pty.write("late");
    ASSERT_TRUE(clock.pumpUntil([&] { return nextSeen.byteCount() >= 4; }));
    EXPECT_TRUE(seen.chunks.empty());
    EXPECT_TRUE(await(next->close()));
  }
}

// The last word is an open: whatever the close before it ended, the port
// ends up open, read by one worker.
TEST_F(SerialTransportPosix, OpenCloseOpenBackToBackLeavesThePortOpen) {
  for (const bool openFirst : {true, false}) {
    SCOPED_TRACE(openFirst ? "from an open port" : "from a fresh transport");
    auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
    auto& seen = record(*t);
    auto calls = closeThenOpen(*t, openFirst);
    for (const auto& call : calls) ASSERT_TRUE(await(call));
    EXPECT_FALSE(calls.back().hasError()) << errorText(calls.back());
    if (!openFirst) {
      EXPECT_EQ(errorText(calls.front()), pty.slavePath() + " was closed while opening");
    }

    pty.write("after");
    ASSERT_TRUE(clock.pumpUntil([&] { return seen.byteCount() >= 5; }));
    EXPECT_EQ(seen.text(), "after");
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(testing::threadCount(), _baseThreads + 1);
    EXPECT_TRUE(await(t->close()));
    awaitWorkerGone();
  }
}

TEST_F(SerialTransportPosix, CloseOfANeverOpenedTransportCompletesAtOnce) {
  auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  auto closed = t->close();
  clock.flush();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_FALSE(closed.hasError());
  auto again = t->close();
  clock.flush();
  EXPECT_TRUE(again.isCompleted());
}

TEST_F(SerialTransportPosix, OwnerMayDropTheTransportWhileItCloses) {
  auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  openOk(*t);
  auto closed = t->close();
  t.reset();
  ASSERT_TRUE(await(closed));
  EXPECT_FALSE(closed.hasError());
  EXPECT_EQ(testing::threadCount(), _baseThreads);
}

TEST_F(SerialTransportPosix, DroppingAnOpenTransportStopsItsWorker) {
  auto t = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  openOk(*t);
  t.reset();
  EXPECT_EQ(testing::threadCount(), _baseThreads);
  // And the port is free again.
  auto next = createSerialTransport(DiscoveredPort{pty.slavePath(), "S1"}, hubDeviceSpec);
  openOk(*next);
  EXPECT_TRUE(await(next->close()));
}

}  // namespace
}  // namespace zentik
