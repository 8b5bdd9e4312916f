/*
 * Runs SerialAutoConnector through scanning, opening, identifying, connecting, loss and disposal
 * against fake ports and a virtual clock, so that hold-offs of seconds and idle hours cost no real
 * time. A test sets what discovery lists and how an open or close is answered, then lets the clock
 * run and compares the published states, kept as text, with an expected sequence. The answers have
 * to be in place before the scan that uses them, because a scan starts at once on start, after a
 * loss and after a rejection. Tests that loop over cases take new fakes for each case and dispose
 * its connector before the next.
 */
#include "core/connection/auto_connector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "tests/support/fake_link.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

using ::testing::ElementsAre;
using testing::FakeAnswer;
using testing::FakeDiscovery;
using testing::FakeTransportFactory;

// The serials differ, so a remembered serial matches at most one of these hubs, and the paths tell
// which of them was opened.
const DiscoveredPort hubA{"COM3", "A1"};
const DiscoveredPort hubB{"COM5", "B2"};
const DiscoveredPort hubC{"COM6", "C3"};
// An empty serial gives nothing to remember. The port is still opened like the others, and it is
// rejectIdentity that puts it among the ignored ones.
const DiscoveredPort foreign{"COM7", ""};

// The port is null here because a searching connector holds none. For several ignored ports the
// caller joins their texts with a comma and a space, in the order in which they were rejected.
std::string searchingWith(const std::string& ignored = "") {
  return "AutoConnectState(AutoConnectPhase.searching, null, ignored {" + ignored + "})";
}
std::string identifying(const DiscoveredPort& port, const std::string& ignored = "") {
  return "AutoConnectState(AutoConnectPhase.identifying, " + toString(port) + ", ignored {" + ignored + "})";
}
std::string connected(const DiscoveredPort& port, const std::string& ignored = "") {
  return "AutoConnectState(AutoConnectPhase.connected, " + toString(port) + ", ignored {" + ignored + "})";
}

// The order of use is fakes first, then make, then start. A test that needs its own listener or
// answer calls these steps itself; the others use startWith.
class AutoConnector : public zentik::testing::VirtualTimeTest {
 protected:
  std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
  std::shared_ptr<FakeTransportFactory> transports = std::make_shared<FakeTransportFactory>();
  std::shared_ptr<SerialAutoConnector> connector;
  // Filled by the listener that make attaches. Records are delivered when the clock runs, not
  // inside the call that changes the state, so flush before reading the list.
  std::vector<std::string> published;  // text forms of the published states
  bool statesDone = false;

  // Makes a connector and listens to its states without starting it, so the first published state
  // cannot be missed. An empty create stands for the fake factory; tests of a throwing or
  // null-returning factory pass their own.
  void make(std::optional<std::string> preferred = std::nullopt,
            SerialAutoConnector::CreateTransport create = {}) {
    connector = std::make_shared<SerialAutoConnector>(
        std::move(preferred), testing::discoverWith(discovery),
        create ? std::move(create) : testing::createWith(transports));
    // The callbacks write to the fixture, not to a list of this connector's own. A connector still
    // running when the next one is made would mix its records into the same list.
    connector->states().listen([this](const AutoConnectState& s) { published.push_back(toString(s)); },
                               [this] { statesDone = true; });
  }
  // The ports are set before start because the first scan asks for them at once. The flush then
  // finishes that scan and an open that is answered, with the time still at zero, so later
  // advances count from the first scan.
  void startWith(std::vector<DiscoveredPort> ports, std::optional<std::string> preferred = std::nullopt) {
    discovery->setPorts(std::move(ports));
    make(std::move(preferred));
    connector->start();
    clock.flush();
  }
  std::string current() const { return toString(connector->state()); }
  // A fresh set of fakes for the next case of a table of cases.
  void freshFakes() {
    // Call this before make, which hands the current fakes to the connector. The old connector
    // should be disposed and flushed by then, or its last records would land in the cleared list.
    discovery = std::make_shared<FakeDiscovery>();
    transports = std::make_shared<FakeTransportFactory>();
    published.clear();
    statesDone = false;
  }

  // The order matters: dispose comes first so that nothing new starts, then open, close and
  // discovery answers still outstanding are given, and the flush lets the waiting work end. A
  // dispose waits for a running close, and a running open or discovery keeps the connector alive,
  // so without those answers they would outlive the test. The connector is null where a test has
  // dropped it.
  void TearDown() override {
    if (connector) unawaited(connector->dispose());
    transports->settle();
    discovery->failPending();
    clock.flush();
  }
};

// The expected texts in the other tests are built by hand in this format, so a change of the
// format shows here first. An empty serial prints as nothing after the comma, and no port prints
// as null.
TEST(AutoConnectStateText, PrintsPhasePortAndIgnoredSet) {
  EXPECT_EQ(toString(AutoConnectPhase::connected), "AutoConnectPhase.connected");
  EXPECT_EQ(toString(AutoConnectState{}), "AutoConnectState(AutoConnectPhase.searching, null, ignored {})");
  EXPECT_EQ(toString(AutoConnectState{AutoConnectPhase::identifying, DiscoveredPort{"COM5", "E1"},
                                      {DiscoveredPort{"COM7", ""}, DiscoveredPort{"COM8", "X9"}}}),
            "AutoConnectState(AutoConnectPhase.identifying, DiscoveredPort(COM5, E1), "
            "ignored {DiscoveredPort(COM7, ), DiscoveredPort(COM8, X9)})");
}

// The initial searching state is not published: a listener hears of the first change, and whoever
// needs the state before that reads it from the connector. Three seconds without a call to
// discovery show that making a connector arms no scan.
TEST_F(AutoConnector, NothingHappensBeforeStartAndTheFirstPublishedStateIsIdentifying) {
  discovery->setPorts({hubA});
  make();
  clock.advance(3s);
  EXPECT_EQ(discovery->calls(), 0);
  EXPECT_TRUE(published.empty());

  connector->start();
  EXPECT_EQ(discovery->calls(), 1) << "the first scan runs at once";
  clock.flush();
  EXPECT_THAT(published, ElementsAre(identifying(hubA)));
  EXPECT_EQ(current(), identifying(hubA));
  EXPECT_EQ(discovery->lastSpec(), hubDeviceSpec);
  EXPECT_EQ(transports->lastSpec(), hubDeviceSpec);
  EXPECT_TRUE(transports->last()->isOpen());
}

// The remembered serial wins wherever it stands in the list; otherwise the first listed port is
// taken. An empty remembered serial counts as none, and one that is not plugged in does not hold
// up the others.
TEST_F(AutoConnector, OpensOnePortPerScanPreferringTheRememberedSerial) {
  struct Case {
    std::optional<std::string> preferred;
    std::string opened;
  };
  const Case cases[] = {
      {"B2", "COM5"},        // second in enumeration order, opened first
      {"C3", "COM6"},        // last in enumeration order
      {std::nullopt, "COM3"},
      {"", "COM3"},
      {"gone", "COM3"},      // remembered Hub not plugged in: enumeration order
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferred.value_or("<none>"));
    freshFakes();
    startWith({hubA, hubB, hubC}, c.preferred);
    EXPECT_THAT(transports->paths(), ElementsAre(c.opened));
    EXPECT_EQ(connector->state().port->path, c.opened);
    clock.advance(3s);
    EXPECT_EQ(transports->created().size(), 1u) << "nothing else is tried while a port is open";
    auto disposed = connector->dispose();
    clock.flush();
  }
}

// A rejection closes the port, puts it in the ignored set and scans at once. The five scans are
// one at start, one after the rejection and three ticks. The port stays ignored as long as
// discovery lists it, which is why the next new port, COM5, is opened with COM7 still in the set.
TEST_F(AutoConnector, ARejectedPortStaysIgnoredWhilePluggedInAndAnotherHubIsFound) {
  startWith({foreign});
  auto rejected = transports->last();
  connector->rejectIdentity();
  clock.flush();
  EXPECT_THAT(published, ElementsAre(identifying(foreign), searchingWith(toString(foreign))));
  EXPECT_EQ(rejected->closeCalls(), 1);
  EXPECT_FALSE(rejected->hasListeners());

  clock.advance(3s);
  EXPECT_EQ(transports->created().size(), 1u) << "the rejected port is not opened again";
  EXPECT_EQ(discovery->calls(), 5) << "scan after the rejection, then one per second";

  discovery->setPorts({foreign, hubB});
  clock.advance(1s);
  EXPECT_THAT(transports->paths(), ElementsAre("COM7", "COM5"));
  EXPECT_EQ(current(), identifying(hubB, toString(foreign)));
}

// The ignored set is trimmed against each scan's list: a port missing from it is forgotten, and
// the smaller set is published as a new searching state. With both ports ignored, removing COM7
// leaves COM3, and when COM7 returns it counts as new and is opened again.
TEST_F(AutoConnector, UnpluggingARejectedPortForgetsItAndItIsTriedAgainWhenItReturns) {
  startWith({foreign, hubA});
  connector->rejectIdentity();
  clock.flush();
  connector->rejectIdentity();  // the Hub on COM3, opened by the scan after the first rejection
  clock.flush();
  EXPECT_EQ(current(), searchingWith(toString(foreign) + ", " + toString(hubA)));
  const auto before = published.size();

  discovery->setPorts({hubA});  // the foreign device is unplugged
  clock.advance(1s);
  EXPECT_THAT(std::vector(published.begin() + before, published.end()), ElementsAre(searchingWith(toString(hubA))));
  clock.advance(2s);
  EXPECT_EQ(published.size(), before + 1) << "an unchanged ignored set is not published again";

  discovery->setPorts({foreign, hubA});  // and plugged in again
  clock.advance(1s);
  EXPECT_EQ(current(), identifying(foreign, toString(hubA)));
  EXPECT_EQ(transports->paths().back(), "COM7");
}

// Advances one second at a time and notes when a transport was made.
std::vector<int> secondsOfAttempts(zentik::VirtualScheduler& clock, FakeTransportFactory& transports, int seconds,
                                   std::size_t alreadyMade) {
  // Seconds are counted from this call, not from the start of the test. The caller passes the
  // number of transports made so far, so with one made earlier and a second made during the fifth
  // second the result is 5 alone. Two made in one second would note it twice.
  std::vector<int> at;
  for (int s = 1; s <= seconds; ++s) {
    clock.advance(1s);
    while (transports.created().size() > alreadyMade) {
      at.push_back(s);
      ++alreadyMade;
    }
  }
  return at;
}

// The open fails at 0 s, the ticks at 1 to 4 s pass the port over, and the tick at exactly 5 s
// tries it again, so the end of the hold-off is included. The sixth second adds nothing because
// the port is open by then.
TEST_F(AutoConnector, APortThatFailedToOpenIsLeftAloneForFiveSecondsAfterTheFailure) {
  transports->answerOpen("COM3", FakeAnswer::fail("COM3 is busy"));
  startWith({hubA});
  ASSERT_EQ(transports->created().size(), 1u);
  EXPECT_EQ(transports->last()->closeCalls(), 1) << "the failed transport is closed";
  EXPECT_TRUE(published.empty()) << "a failed open is not published";

  transports->answerOpen("COM3", FakeAnswer::succeed());
  EXPECT_THAT(secondsOfAttempts(clock, *transports, 6, 1), ElementsAre(5));
  EXPECT_THAT(published, ElementsAre(identifying(hubA)));
}

// The open hangs from 0 s and fails at 2 s. Counted from the attempt, the hold-off would end at 5
// s and the helper, which starts at 2 s, would report 3 instead of 5.
TEST_F(AutoConnector, TheHoldOffCountsFromTheFailureNotFromTheAttempt) {
  transports->answerOpen("COM3", FakeAnswer::pending());
  startWith({hubA});
  clock.advance(2s);
  EXPECT_EQ(discovery->calls(), 1) << "no scan starts while one is opening a port";
  transports->last()->failOpen();
  transports->answerOpen("COM3", FakeAnswer::succeed());
  // Failed at 2 s: the next attempt is at 7 s.
  EXPECT_THAT(secondsOfAttempts(clock, *transports, 6, 1), ElementsAre(5));
}

// One scan opens at most one port: COM5 is listed in the first scan too, but it has to wait for
// the next tick after COM3 fails. That tick skips COM3 although its serial is the remembered one.
TEST_F(AutoConnector, AnotherCandidateIsTriedWhileAFailedPortIsHeldBack) {
  transports->answerOpen("COM3", FakeAnswer::fail("COM3 is busy"));
  startWith({hubA, hubB}, "A1");
  EXPECT_TRUE(published.empty());
  clock.advance(1s);
  EXPECT_THAT(transports->paths(), ElementsAre("COM3", "COM5"));
  EXPECT_EQ(current(), identifying(hubB));
}

// The scan at 1 s finds the port gone and drops its hold-off, so the scan at 2 s opens it, three
// seconds before the hold-off would have ended.
TEST_F(AutoConnector, AFailedPortThatIsUnpluggedAndPluggedBackIsTriedAtOnce) {
  transports->answerOpen("COM3", FakeAnswer::fail("COM3 is busy"));
  startWith({hubA});
  discovery->setPorts({});
  clock.advance(1s);
  discovery->setPorts({hubA});
  transports->answerOpen("COM3", FakeAnswer::succeed());
  clock.advance(1s);
  EXPECT_EQ(transports->created().size(), 2u) << "the hold-off is forgotten with the unplugged port";
  EXPECT_EQ(current(), identifying(hubA));
}

// Measured on the wall clock, a step of one hour forward would end the hold-off at the first tick,
// and a step of four seconds back would stretch it to nine seconds, beyond the six watched here.
TEST_F(AutoConnector, StepsOfTheWallClockDoNotMoveTheHoldOff) {
  for (Duration step : {Duration(-1h), Duration(-4s), Duration(1h)}) {
    SCOPED_TRACE(step.count());
    freshFakes();
    transports->answerOpen("COM3", FakeAnswer::fail("COM3 is busy"));
    startWith({hubA});
    clock.stepWallClock(step);
    EXPECT_THAT(secondsOfAttempts(clock, *transports, 6, 1), ElementsAre(5));
    auto disposed = connector->dispose();
    clock.flush();
  }
}

// The list is emptied before the disconnect because the scan after a loss runs at once and would
// otherwise reopen the port. Events of a transport that has been let go must not reach the state:
// the late one would publish a second searching state, and the one sent after the reopening would
// close a healthy port.
TEST_F(AutoConnector, ALossGivesOneSearchingStateAndStaleEventsAreIgnored) {
  startWith({hubA});
  connector->confirmIdentity();
  clock.flush();
  auto lost = transports->last();

  discovery->setPorts({});  // unplugged
  const int scansBefore = discovery->calls();
  lost->disconnect();
  lost->disconnect();  // a repeated event
  clock.flush();
  EXPECT_THAT(published, ElementsAre(identifying(hubA), connected(hubA), searchingWith()));
  EXPECT_EQ(lost->closeCalls(), 1);
  EXPECT_EQ(discovery->calls(), scansBefore + 1) << "a scan right after the loss";

  lost->disconnect();  // late
  clock.advance(2s);
  EXPECT_EQ(published.size(), 3u);

  discovery->setPorts({hubA});  // plugged back in
  clock.advance(1s);
  EXPECT_EQ(current(), identifying(hubA));
  auto reopened = transports->last();
  ASSERT_NE(reopened, lost);

  lost->disconnect();  // an event of the old transport while the new one is open
  clock.advance(2s);
  EXPECT_EQ(current(), identifying(hubA));
  EXPECT_EQ(reopened->closeCalls(), 0);
  EXPECT_EQ(published.size(), 4u);
}

// The port is still listed after the rejection but is ignored, so it is not reopened, and bytes
// the old transport still sends go nowhere.
TEST_F(AutoConnector, BytesOfTheOpenPortAreForwardedInOrderUntilItIsDropped) {
  std::vector<Bytes> received;
  discovery->setPorts({hubA});
  make();
  connector->bytes().listen([&](const Bytes& b) { received.push_back(b); });
  connector->start();
  clock.flush();
  auto transport = transports->last();
  transport->push({0x01, 0x02});
  transport->push({0x03});
  clock.flush();
  EXPECT_THAT(received, ElementsAre(Bytes{0x01, 0x02}, Bytes{0x03}));

  connector->rejectIdentity();
  clock.flush();
  transport->push({0x04});
  clock.flush();
  EXPECT_EQ(received.size(), 2u);
}

TEST_F(AutoConnector, WhatTheTransportPublishesRightAfterItsOpenCompletesIsKeptAndALossThenSearchesAgain) {
  // The open completes, and before the connector has resumed the transport
  // already publishes its first bytes and then a loss (an unplug right away).
  transports->answerOpen(FakeAnswer::pending());
  discovery->setPorts({hubA});
  make();
  // One log for both streams, so that their order against each other is checked too: the
  // identifying state comes before the bytes, and the bytes before the loss.
  std::vector<std::string> log;  // states and bytes, in the order delivered
  connector->states().listen([&](const AutoConnectState& s) { log.push_back(toString(s)); });
  connector->bytes().listen([&](const Bytes& b) { log.push_back("bytes " + std::to_string(b.size())); });
  connector->start();
  clock.flush();
  auto transport = transports->last();
  ASSERT_TRUE(transport->openPending());

  discovery->setPorts({});
  const int scansBefore = discovery->calls();
  // No flush stands between these three calls, so the bytes and the loss arrive before the
  // connector has resumed from the open. Neither may be dropped, and the loss may not overtake the
  // identifying state.
  transport->completeOpen();
  transport->push({0x01, 0x02, 0x03});
  transport->disconnect();
  clock.flush();

  EXPECT_THAT(log, ElementsAre(identifying(hubA), "bytes 3", searchingWith()));
  EXPECT_EQ(current(), searchingWith());
  EXPECT_EQ(transport->closeCalls(), 1);
  EXPECT_FALSE(transport->hasListeners());
  EXPECT_EQ(discovery->calls(), scansBefore + 1) << "a scan right after the loss";

  // And the Hub is noticed again when it comes back.
  discovery->setPorts({hubA});
  transports->answerOpen(FakeAnswer::succeed());
  clock.advance(1s);
  EXPECT_EQ(current(), identifying(hubA));
  EXPECT_NE(transports->last(), transport);
}

// A transport whose open failed was never the current port, so an event it sends later must not be
// taken for a loss and publish a searching state.
TEST_F(AutoConnector, ATransportThatFailsToOpenKeepsNoListener) {
  discovery->setPorts({hubA});
  transports->answerOpen(FakeAnswer::fail("busy"));
  make();
  connector->start();
  clock.flush();
  auto transport = transports->last();
  ASSERT_TRUE(transport);
  EXPECT_FALSE(transport->hasListeners());
  transport->disconnect();  // whatever it might still publish reaches nobody
  clock.flush();
  EXPECT_TRUE(published.empty());
}

// Both calls are made in the searching and in the connected phase, where they must change nothing.
// The count is taken after the flush, since the connected record is still undelivered before it
// and would look like an extra publication.
TEST_F(AutoConnector, ConfirmAndRejectActOnlyWhileIdentifying) {
  discovery->setPorts({});
  make("A1");
  connector->start();
  clock.flush();
  connector->confirmIdentity();
  connector->rejectIdentity();
  clock.flush();
  EXPECT_TRUE(published.empty()) << "searching";

  discovery->setPorts({hubB});
  clock.advance(1s);
  connector->confirmIdentity();
  ASSERT_EQ(current(), connected(hubB)) << "the state changes before the record is delivered";
  clock.flush();
  const auto count = published.size();
  connector->confirmIdentity();
  connector->rejectIdentity();
  clock.advance(2s);
  EXPECT_EQ(published.size(), count) << "connected";
  EXPECT_EQ(current(), connected(hubB));
  EXPECT_EQ(transports->last()->closeCalls(), 0);
}

// Confirming a hub makes its serial the remembered one, in place of an earlier one, but an empty
// serial leaves the remembered value as it was. In two cases the hub and the rejected port both
// have an empty serial; the hub on COM4 is opened all the same, so ignoring does not go by the
// serial alone.
TEST_F(AutoConnector, ConfirmKeepsPortAndIgnoredAndAdoptsOnlyANonEmptySerial) {
  struct Case {
    std::optional<std::string> preferred;
    DiscoveredPort hub;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {std::nullopt, hubB, "B2"},
      {"A1", hubB, "B2"},
      {"A1", DiscoveredPort{"COM4", ""}, "A1"},
      {std::nullopt, DiscoveredPort{"COM4", ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.hub));
    freshFakes();
    startWith({foreign, c.hub}, c.preferred);
    ASSERT_EQ(current(), identifying(foreign));
    connector->rejectIdentity();
    clock.flush();
    ASSERT_EQ(current(), identifying(c.hub, toString(foreign)));
    connector->confirmIdentity();
    clock.flush();
    EXPECT_EQ(published.back(), connected(c.hub, toString(foreign)));
    EXPECT_EQ(connector->preferredHubSerial(), c.after);
    auto disposed = connector->dispose();
    clock.flush();
  }
}

// Both connectors share one discovery, so its count shows who scans: four calls by 3 s, then three
// more for the next three ticks. A disposed connector that started after all would push the count
// above seven.
TEST_F(AutoConnector, StartingTwiceMakesOneTimerAndStartingAfterDisposeNothing) {
  discovery->setPorts({});
  make();
  connector->start();
  connector->start();
  clock.flush();
  EXPECT_EQ(clock.activeTimerCount(), 1u);
  clock.advance(3s);
  EXPECT_EQ(discovery->calls(), 4) << "one scan at start, then one per second";

  auto other = std::make_shared<SerialAutoConnector>(std::nullopt, testing::discoverWith(discovery),
                                                     testing::createWith(transports));
  auto disposed = other->dispose();
  other->start();
  clock.advance(3s);
  EXPECT_EQ(discovery->calls(), 7) << "only the first connector scans";
  EXPECT_EQ(clock.activeTimerCount(), 1u);
}

// Ten seconds with an open port add no scan. The loss brings the second at once, and three ticks
// make five.
TEST_F(AutoConnector, ScansRunOnlyWhileSearching) {
  startWith({hubA});
  clock.advance(5s);
  EXPECT_EQ(discovery->calls(), 1) << "identifying";
  connector->confirmIdentity();
  clock.advance(5s);
  EXPECT_EQ(discovery->calls(), 1) << "connected";

  discovery->setPorts({});
  transports->last()->disconnect();
  clock.flush();
  EXPECT_EQ(discovery->calls(), 2);
  clock.advance(3s);
  EXPECT_EQ(discovery->calls(), 5);
}

// A silent Hub must cost nothing: with a port open no timer is armed at all,
// and whichever way the link returns to searching, it scans at once and then
// every second again.
TEST_F(AutoConnector, NoTimerIsArmedWhileAPortIsOpenAndTheScanResumesOnReturnToSearching) {
  // Each case says how the port is left; the function gets both the connector and the transport
  // because a rejection comes from the one and a loss from the other.
  struct Case {
    const char* what;
    bool confirm;
    std::function<void(SerialAutoConnector&, testing::FakeTransport&)> end;
  };
  const auto lose = [](SerialAutoConnector&, testing::FakeTransport& t) { t.disconnect(); };
  const Case cases[] = {
      {"lost while connected", true, lose},
      {"lost while identifying", false, lose},
      {"rejected", false, [](SerialAutoConnector& c, testing::FakeTransport&) { c.rejectIdentity(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshFakes();
    startWith({hubA});
    if (c.confirm) connector->confirmIdentity();
    clock.flush();
    EXPECT_EQ(clock.activeTimerCount(), 0u) << current();
    clock.advance(1h);
    EXPECT_EQ(discovery->calls(), 1);

    // With nothing listed, the scan after the end opens nothing and also removes a rejected port
    // from the ignored set, so the three cases end in the same state.
    discovery->setPorts({});
    c.end(*connector, *transports->last());
    clock.flush();
    EXPECT_EQ(current(), searchingWith()) << "the unplugged port is forgotten by that scan";
    EXPECT_EQ(discovery->calls(), 2) << "a scan at once";
    EXPECT_EQ(clock.activeTimerCount(), 1u);
    clock.advance(3s);
    EXPECT_EQ(discovery->calls(), 5) << "then one per second";
    auto disposed = connector->dispose();
    clock.flush();
    EXPECT_EQ(clock.activeTimerCount(), 0u) << "disposed";
  }
}

// A failing discovery neither stops the timer nor publishes anything: scans at 0, 1 and 2 s make
// the three calls, and the tick at 3 s finds the hub.
TEST_F(AutoConnector, AFailedDiscoveryEndsTheScanQuietlyAndTheNextTickTriesAgain) {
  discovery->setFailing("no device database");
  make();
  connector->start();
  clock.advance(2s);
  EXPECT_EQ(discovery->calls(), 3);
  EXPECT_TRUE(transports->created().empty());
  EXPECT_TRUE(published.empty());

  discovery->setPorts({hubA});
  clock.advance(1s);
  EXPECT_EQ(current(), identifying(hubA));
}

// The first discovery stays unanswered, so the ticks at 1 to 3 s start no second one beside it.
// The ports are set before it is made to fail, so that the next tick gets an answer at once.
TEST_F(AutoConnector, TicksDuringASlowDiscoveryDoNothing) {
  discovery->setPending();
  make();
  connector->start();
  clock.advance(3s);
  EXPECT_EQ(discovery->pendingCount(), 1u);
  discovery->setPorts({});
  discovery->failPending();
  clock.advance(1s);
  EXPECT_EQ(discovery->calls(), 2);
}

// An exception from the factory ends the scan without holding the port back, unlike a null result
// or a failed open: the port is tried again at 1 s, not at 5 s. The scan must also count as
// finished, or later ticks would take it for one still running.
TEST_F(AutoConnector, AScanThatThrowsLetsTheNextTickScanAgain) {
  int made = 0;
  discovery->setPorts({hubA});
  make(std::nullopt, [&](const DiscoveredPort& port, UsbDeviceSpec spec) -> std::shared_ptr<LinkTransport> {
    if (++made == 1) throw std::runtime_error("cannot make a transport");
    return transports->create(port, spec);
  });
  connector->start();
  clock.flush();
  EXPECT_EQ(current(), searchingWith());
  clock.advance(1s);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(current(), identifying(hubA));
}

// Null from the factory starts the five-second hold-off: one attempt at 0 s, none up to 4 s, the
// second at 5 s.
TEST_F(AutoConnector, ATransportThatCannotBeMadeIsHeldBackLikeAFailedOpen) {
  int made = 0;
  discovery->setPorts({hubA});
  make(std::nullopt, [&](const DiscoveredPort& port, UsbDeviceSpec spec) -> std::shared_ptr<LinkTransport> {
    if (++made == 1) return nullptr;
    return transports->create(port, spec);
  });
  connector->start();
  clock.advance(4s);
  EXPECT_EQ(made, 1);
  clock.advance(1s);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(current(), identifying(hubA));
}

// A close that fails may not leave the connector stuck: after a loss it goes on searching, and
// dispose completes without passing the error on and still ends the states stream.
TEST_F(AutoConnector, AFailingCloseStillEndsInSearchingAndDisposeStillClosesTheStreams) {
  transports->answerClose(FakeAnswer::fail("close failed"));
  startWith({hubA});
  discovery->setPorts({});
  transports->last()->disconnect();
  clock.flush();
  EXPECT_THAT(published, ElementsAre(identifying(hubA), searchingWith()));
  clock.advance(1s);

  discovery->setPorts({hubA});
  clock.advance(1s);
  EXPECT_EQ(current(), identifying(hubA));
  auto disposed = connector->dispose();
  clock.flush();
  EXPECT_TRUE(disposed.isCompleted());
  EXPECT_FALSE(disposed.hasError());
  EXPECT_TRUE(statesDone);
}

// The searching state is published when the close completes, not when the drop begins, so a second
// call can come in between. It must neither close the transport again nor confirm a port on its
// way out. Hub B is lost, not rejected, so it stays out of the ignored set and the scan after the
// loss opens it again; its serial is never adopted.
TEST_F(AutoConnector, ConfirmOrRejectWhileThePortIsBeingDroppedDoNothing) {
  transports->answerClose(FakeAnswer::pending());
  startWith({hubA});
  auto first = transports->last();
  connector->rejectIdentity();
  connector->rejectIdentity();
  connector->confirmIdentity();
  clock.flush();
  EXPECT_THAT(published, ElementsAre(identifying(hubA))) << "the drop waits for the close";
  first->completeClose();
  clock.flush();
  EXPECT_THAT(published, ElementsAre(identifying(hubA), searchingWith(toString(hubA))));
  EXPECT_EQ(first->closeCalls(), 1);

  // A loss whose close is still running can be neither confirmed nor rejected.
  discovery->setPorts({hubA, hubB});
  clock.advance(1s);
  auto second = transports->last();
  second->disconnect();
  clock.flush();
  connector->confirmIdentity();
  connector->rejectIdentity();
  second->completeClose();
  clock.flush();
  EXPECT_THAT(std::vector(published.begin() + 2, published.end()),
              ElementsAre(identifying(hubB, toString(hubA)), searchingWith(toString(hubA)),
                          identifying(hubB, toString(hubA))))
      << "hub B, still plugged in, is opened again by the scan after the loss";
  EXPECT_EQ(connector->preferredHubSerial(), std::nullopt);
}

// Disposing an open port publishes no final searching state; listeners learn of the end from the
// closing of the streams. A second dispose completes as well, without closing the transport again.
TEST_F(AutoConnector, DisposeStopsEverythingClosesTheStreamsAndRunsOnce) {
  bool bytesDone = false;
  startWith({hubA});
  connector->bytes().listen([](const Bytes&) {}, [&] { bytesDone = true; });
  auto transport = transports->last();

  auto disposed = connector->dispose();
  clock.flush();
  EXPECT_EQ(clock.activeTimerCount(), 0u);
  EXPECT_EQ(transport->closeCalls(), 1);
  EXPECT_FALSE(transport->hasListeners());
  EXPECT_TRUE(statesDone);
  EXPECT_TRUE(bytesDone);
  EXPECT_TRUE(disposed.isCompleted());

  auto again = connector->dispose();
  clock.flush();
  EXPECT_TRUE(again.isCompleted());
  EXPECT_EQ(transport->closeCalls(), 1);
  EXPECT_THAT(published, ElementsAre(identifying(hubA)));
}

// Dispose does not wait for an open in progress, so its future completes while the port is still
// opening. The running open keeps the connector alive, even without another reference, until it
// can close the new transport; otherwise a port nobody uses would stay open.
TEST_F(AutoConnector, DisposeDuringAnOpenClosesTheNewTransportAtOnceAndPublishesNothing) {
  for (bool dropLastReference : {false, true}) {
    SCOPED_TRACE(dropLastReference ? "connector dropped" : "connector kept");
    freshFakes();
    transports->answerOpen(FakeAnswer::pending());
    startWith({hubA});
    auto transport = transports->last();
    std::weak_ptr<SerialAutoConnector> weak = connector;

    auto disposed = connector->dispose();
    if (dropLastReference) connector.reset();
    clock.flush();
    EXPECT_TRUE(disposed.isCompleted());
    EXPECT_FALSE(weak.expired()) << "the open still runs";

    transport->completeOpen();
    clock.flush();
    EXPECT_EQ(transport->closeCalls(), 1);
    EXPECT_FALSE(transport->isOpen());
    EXPECT_FALSE(transport->hasListeners());
    EXPECT_TRUE(published.empty());
    if (dropLastReference) {
      EXPECT_TRUE(weak.expired());
    } else {
      EXPECT_EQ(current(), searchingWith());
    }
  }
}

// The running scan holds the connector until discovery answers. It must then notice the disposal
// before it opens the hub just listed, and let the connector go.
TEST_F(AutoConnector, DisposeDuringADiscoveryOpensNothing) {
  discovery->setPending();
  make();
  connector->start();
  std::weak_ptr<SerialAutoConnector> weak = connector;
  auto disposed = connector->dispose();
  connector.reset();
  clock.flush();
  EXPECT_FALSE(weak.expired()) << "the scan still runs";

  discovery->completePending({hubA});
  clock.advance(3s);
  EXPECT_TRUE(transports->created().empty());
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(discovery->calls(), 1);
}

// With a port open and no scan running, nothing else keeps the connector alive, so dropping the
// last reference has to close the port, remove the listener and end the states stream.
TEST_F(AutoConnector, DroppingTheConnectorWithoutDisposeStillLetsGoOfPortAndTimer) {
  startWith({hubA});
  auto transport = transports->last();
  connector.reset();
  clock.flush();
  EXPECT_EQ(clock.activeTimerCount(), 0u);
  EXPECT_EQ(transport->closeCalls(), 1);
  EXPECT_FALSE(transport->hasListeners());
  EXPECT_TRUE(statesDone);
}

// Unlike an open in progress, a close in progress is waited for: neither the future nor the states
// stream ends before it does. The searching state and the scan that usually follow a drop are left
// out, so one state and one scan remain.
TEST_F(AutoConnector, DisposeDuringADropWaitsForThatCloseAndThenPublishesNothingMore) {
  for (bool lost : {true, false}) {
    SCOPED_TRACE(lost ? "lost" : "rejected");
    freshFakes();
    startWith({hubA});
    auto transport = transports->last();
    transport->answerClose(FakeAnswer::pending());
    if (lost) {
      transport->disconnect();
    } else {
      connector->rejectIdentity();
    }
    clock.flush();  // the port is being dropped
    auto disposed = connector->dispose();
    std::weak_ptr<SerialAutoConnector> weak = connector;
    connector.reset();
    clock.flush();
    EXPECT_FALSE(disposed.isCompleted()) << "the dropped port is still closing";
    EXPECT_FALSE(statesDone);

    transport->completeClose();
    clock.advance(2s);
    EXPECT_TRUE(disposed.isCompleted());
    EXPECT_TRUE(statesDone);
    EXPECT_THAT(published, ElementsAre(identifying(hubA)));
    EXPECT_EQ(discovery->calls(), 1);
    EXPECT_TRUE(weak.expired()) << "nothing is left waiting on the connector";
  }
}

// The scan at start puts the next tick at 1000 ms. The notice finds the device at 400 ms; without
// it, nothing happens up to 999 ms and the last millisecond brings the tick.
TEST_F(AutoConnector, AnArrivalNoticeScansAtOnceAndTheScanGoesOnEverySecondWithout) {
  startWith({});
  clock.advance(400ms);
  discovery->setPorts({hubA});  // plugged in 400 ms into the second
  connector->scanNow();
  clock.flush();
  EXPECT_EQ(discovery->calls(), 2);
  EXPECT_EQ(current(), identifying(hubA)) << "found without waiting for the next tick";

  // Without a notice the device waits for the tick, as before.
  unawaited(connector->dispose());
  clock.flush();
  freshFakes();
  startWith({});
  clock.advance(400ms);
  discovery->setPorts({hubA});
  clock.advance(599ms);
  EXPECT_EQ(discovery->calls(), 1);
  EXPECT_EQ(current(), searchingWith());
  clock.advance(1ms);
  EXPECT_EQ(discovery->calls(), 2);
  EXPECT_EQ(current(), identifying(hubA));
}

// Notices are merged: five in one turn make one scan, and four during a running scan make a single
// further one when it ends. Discovery stays in its pending mode, so that fourth scan waits too and
// is answered with the hub by hand. No fifth follows, because the notices were used up.
TEST_F(AutoConnector, ABurstOfNoticesMakesOneScanAndOneMoreAfterAScanItOverlaps) {
  startWith({});
  for (int i = 0; i < 5; ++i) connector->scanNow();
  clock.flush();
  EXPECT_EQ(discovery->calls(), 2) << "one scan for notices of one turn";

  // Notices while a scan runs: its list may predate the device, so one more.
  discovery->setPending();
  connector->scanNow();
  clock.flush();
  ASSERT_EQ(discovery->calls(), 3);
  for (int i = 0; i < 4; ++i) connector->scanNow();
  clock.flush();
  EXPECT_EQ(discovery->calls(), 3) << "no second scan while one runs";
  discovery->completePending({});
  clock.flush();
  EXPECT_EQ(discovery->calls(), 4);
  discovery->completePending({hubA});
  clock.flush();
  EXPECT_EQ(discovery->calls(), 4);
  EXPECT_EQ(current(), identifying(hubA));

  // Once a port is open, notices do nothing.
  connector->scanNow();
  clock.advance(2s);
  EXPECT_EQ(discovery->calls(), 4);
}

// A notice before start is not kept for later either: the one scan counted at the end is the one
// start makes, and a remembered notice would have added a second.
TEST_F(AutoConnector, ANoticeBeforeStartOrAfterDisposeScansNothing) {
  make();
  connector->scanNow();
  clock.flush();
  EXPECT_EQ(discovery->calls(), 0);
  connector->start();
  clock.flush();
  unawaited(connector->dispose());
  clock.flush();
  connector->scanNow();
  clock.flush();
  EXPECT_EQ(discovery->calls(), 1);
}

}  // namespace
}  // namespace zentik
