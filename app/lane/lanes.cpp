/*
 * Connects the stored lanes to the Hubs that are plugged in and keeps each lane running. A
 * connector's search goes through the roster, which filters the ports for that lane and posts a
 * request for a new lane when it sees an unclaimed serial. That request changes the settings,
 * runLanes hears of it and makes the new lane's session and scoreboard, and the new lane's
 * connector then searches through the same roster. The roster reads the lanes afresh at each
 * decision, so the settings stay the one record of which Hub is whose.
 */
#include "app/lane/lanes.h"

#include <algorithm>

#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/session/session_notifier.h"
#include "platform/runtime/scheduler.h"

namespace zentik {

namespace {

// A lane without a Hub matches nothing here, not even an empty serial.
bool hasHub(const std::vector<LaneConfig>& lanes, const std::string& serial) {
  return std::any_of(lanes.begin(), lanes.end(), [&](const LaneConfig& l) { return l.hubSerial == serial; });
}

// The filtered search of one lane, once the shared one has answered.
Future<std::vector<DiscoveredPort>> portsOnceFound(std::shared_ptr<HubRoster> roster, LaneNumber lane,
                                                   Future<std::vector<DiscoveredPort>> found) {
  // The roster is held by value, so it outlives the wait, and the lanes are read only afterwards,
  // as they are when the search ends.
  const std::vector<DiscoveredPort> ports = co_await found;
  co_return roster->portsFor(lane, ports);
}

}  // namespace

HubRoster::HubRoster(SerialAutoConnector::DiscoverPorts discover, Lanes lanes, AddLane addLane)
    : _discoverPorts(std::move(discover)), _lanes(std::move(lanes)), _addLane(std::move(addLane)) {}

Future<std::vector<DiscoveredPort>> HubRoster::_discover(UsbDeviceSpec spec) {
  // Lanes that scan in the same while share one search of the system.
  if (_inFlight && !_inFlight->isCompleted()) return *_inFlight;
  // A search that is complete at once leaves nothing to share and is not kept; a kept one is
  // replaced by the next search begun after it completes.
  Future<std::vector<DiscoveredPort>> found = _discoverPorts(spec);
  if (!found.isCompleted()) _inFlight = found;
  return found;
}

SerialAutoConnector::DiscoverPorts HubRoster::discoverFor(LaneNumber lane) {
  // Weak, so that a connector holding this search does not keep the roster alive. The roster must
  // be owned by a shared_ptr, or the lock fails and every search comes back empty.
  return [weak = weak_from_this(), lane](UsbDeviceSpec spec) -> Future<std::vector<DiscoveredPort>> {
    auto self = weak.lock();
    if (!self) return Future<std::vector<DiscoveredPort>>::value({});
    Future<std::vector<DiscoveredPort>> found = self->_discover(spec);
    if (found.isCompleted() && !found.hasError()) {
      // Answered at once (a fixed port, a test's list): no detour through
      // the main loop, as with a connector of its own.
      self->_noticeNewHubs(found.get());
      return Future<std::vector<DiscoveredPort>>::value(self->portsFor(lane, found.get()));
    }
    found.whenComplete([weak, found] {
      if (auto roster = weak.lock(); roster && !found.hasError()) roster->_noticeNewHubs(found.get());
    });
    return portsOnceFound(self, lane, found);
  };
}

std::vector<DiscoveredPort> HubRoster::portsFor(LaneNumber lane, const std::vector<DiscoveredPort>& found) const {
  const std::vector<LaneConfig> lanes = _lanes();
  // One lane takes any Hub, the remembered one first (its connector's rule).
  if (lanes.size() <= 1) return lane == firstLane ? found : std::vector<DiscoveredPort>{};
  const LaneConfig* me = findLane(lanes, lane);
  // With lanes 1 (A) and 2 (B) and ports A, B and C found, lane 1 gets A, lane 2 gets B and C goes
  // to neither; it waits for a lane of its own.
  std::vector<DiscoveredPort> mine;
  if (!me) return mine;
  for (const DiscoveredPort& port : found) {
    // A lane with a Hub takes only that one; lane 1 before it had one takes
    // what is no other lane's.
    const bool ours = me->hubSerial ? port.serial == *me->hubSerial : !hasHub(lanes, port.serial);
    if (ours) mine.push_back(port);
  }
  return mine;
}

void HubRoster::_noticeNewHubs(const std::vector<DiscoveredPort>& found) {
  const std::vector<LaneConfig> lanes = _lanes();
  if (lanes.empty()) return;
  std::optional<DiscoveredPort> firstHub;
  if (lanes.size() == 1) {
    // Only once lane 1 has accepted its Hub: before that, every port found
    // may still be the one it takes.
    auto it = _connectors.find(firstLane);
    auto first = it == _connectors.end() ? nullptr : it->second.lock();
    if (!first || first->state().phase != AutoConnectPhase::connected) return;
    // Lane 1's settings may not name this Hub, and hasHub would then miss it, so the port in use
    // is compared as well. With lane 1 connected to A and both A and B found, only B is posted.
    firstHub = first->state().port;
  }
  for (const DiscoveredPort& port : found) {
    if (port.serial.empty() || hasHub(lanes, port.serial)) continue;
    if (firstHub && port == *firstHub) continue;
    // Not while a lane's scan is being answered: the new lane's connector
    // starts scanning at once.
    Scheduler::current().post([weak = weak_from_this(), serial = port.serial] {
      // The lanes were checked before this task was posted, so two searches answered close
      // together can ask for the same serial twice.
      if (auto self = weak.lock()) self->_addLane(serial);
    });
  }
}

Future<void> HubRoster::_lookForNewHubs() {
  // Keeps the roster alive until the search has ended, since its members are used after the wait.
  auto self = shared_from_this();
  const std::vector<DiscoveredPort> found = co_await _discover(hubDeviceSpec);
  self->_noticeNewHubs(found);
}

void HubRoster::attach(LaneNumber lane, std::shared_ptr<SerialAutoConnector> connector) {
  _connectors[lane] = connector;
  // Searches answered while a single lane 1 was not yet connected added no lanes, so a second Hub
  // seen then is picked up by this fresh look.
  _subscriptions.push_back(connector->states().listen([weak = weak_from_this()](const AutoConnectState& s) {
    if (s.phase != AutoConnectPhase::connected) return;
    if (auto self = weak.lock()) unawaited(self->_lookForNewHubs());
  }));
}

void HubRoster::portArrived() {
  for (auto& [lane, weak] : _connectors) {
    if (auto connector = weak.lock()) connector->scanNow();
  }
  // Joins the search the scans above have started, if that is still in flight.
  unawaited(_lookForNewHubs());
}

const Provider<std::shared_ptr<HubRoster>> hubRosterProvider("hubRosterProvider", [](Ref& ref) {
  auto settings = ref.readNotifier(settingsProvider);
  auto roster = std::make_shared<HubRoster>(
      ref.read(discoverPortsProvider),
      [settings] { return settings->mounted() ? settings->state().lanes : std::vector<LaneConfig>{}; },
      [settings](const std::string& serial) { settings->addLane(serial); });
  // The watch holds the roster weakly and is cancelled with the provider, so a late arrival finds
  // nothing to call.
  auto arrivals = ref.read(watchPortArrivalsProvider)([weak = std::weak_ptr(roster)](const std::string&) {
    if (auto r = weak.lock()) r->portArrived();
  });
  ref.onDispose([arrivals]() mutable { arrivals.cancel(); });
  return roster;
});

const ProviderFamily<LaneNumber, Provider<std::shared_ptr<SerialAutoConnector>>> hubConnectorProvider =
    providerFamily<LaneNumber, std::shared_ptr<SerialAutoConnector>>(
        "hubConnectorProvider", [](Ref& ref, const LaneNumber& lane) {
          // Read once: a later change of the remembered Hub does not make
          // the connector again, and with it the lane's whole scoreboard.
          const Settings settings = ref.read(settingsProvider);
          // Points into the local `settings`, which therefore has to last until the connector is
          // made.
          const LaneConfig* config = findLane(settings.lanes, lane);
          auto roster = ref.read(hubRosterProvider);
          auto connector = std::make_shared<SerialAutoConnector>(config ? config->hubSerial : std::nullopt,
                                                                 roster->discoverFor(lane),
                                                                 ref.read(createTransportProvider));
          roster->attach(lane, connector);
          // Nobody waits for this close; closeAllHubs is the way to know that the ports are free.
          ref.onDispose([connector] { unawaited(connector->dispose()); });
          return connector;
        });

const NotifierProvider<FollowedLaneNotifier> followedLaneProvider("followedLaneProvider");

bool chimesFor(const Settings& settings, const std::optional<LaneNumber>& followed, LaneNumber lane) {
  if (!settings.soundOn) return false;
  // Counts the lanes shown, not those stored: a hidden lane that is not accepted does not bring in
  // the grid's rule.
  if (shownLanes(settings.lanes).size() <= 1) return true;
  if (followed) return *followed == lane;
  const LaneConfig* config = findLane(settings.lanes, lane);
  return config && config->soundOn;
}

Subscription runLanes(ProviderContainer& root, std::function<void(bool present)> present) {
  struct Runner {
    ProviderContainer& root;
    std::function<void(bool)> present;
    std::map<LaneNumber, Subscription> lanes;
    std::set<LaneNumber> withHub;
    Subscription settings;

    void sync(const std::vector<LaneConfig>& configs) {
      for (const LaneConfig& lane : configs) {
        // Lanes are only ever added here; one that leaves the settings keeps running until the
        // whole subscription is cancelled.
        if (lanes.contains(lane.number)) continue;
        const LaneNumber n = lane.number;
        // The session first: it takes up its journal before the first shot.
        root.read(sessionProvider(n));
        lanes[n] = root.listenSelected(
            scoreboardProvider(n), [](const ScoreboardState& s) { return s.link != HubLink::searching; },
            [this, n](bool, bool found) { setHub(n, found); });
        // The listener reports changes only, so a Hub found before it was set up is read here.
        // Reporting a lane twice does no harm, as `withHub` is a set.
        if (root.read(scoreboardProvider(n)).link != HubLink::searching) setHub(n, true);
      }
    }
    void setHub(LaneNumber n, bool found) {
      const bool before = !withHub.empty();
      if (found) {
        withHub.insert(n);
      } else {
        withHub.erase(n);
      }
      // Only the step between no Hub and some Hub is reported: lanes 1 and 2 finding theirs, then
      // both losing them, gives one `true` and one `false`.
      if (present && before != !withHub.empty()) present(!withHub.empty());
    }
  };
  // The callbacks keep a plain pointer to the runner, so it is put in its final place before sync
  // is first called. `root` is a reference and must outlive it.
  auto runner = std::make_shared<Runner>(Runner{root, std::move(present), {}, {}, {}});
  runner->sync(root.read(settingsProvider).lanes);
  runner->settings = root.listenSelected(
      settingsProvider, [](const Settings& s) { return s.lanes; },
      [raw = runner.get()](const auto&, const std::vector<LaneConfig>& lanes) { raw->sync(lanes); });
  auto state = std::make_shared<Subscription::State>();
  // This closure owns the runner. The listeners inside hold it by plain pointer, because a shared
  // one would make the runner keep itself alive.
  state->onCancel = [runner] {
    runner->settings.cancel();
    for (auto& [n, s] : runner->lanes) s.cancel();
  };
  return Subscription(state);
}

Future<void> closeAllHubs(ProviderContainer& root) {
  // All closes are started before the first is awaited, so one slow port does not hold up the
  // start of the others.
  std::vector<Future<void>> closing;
  for (const LaneConfig& lane : root.read(settingsProvider).lanes) {
    closing.push_back(root.read(hubConnectorProvider(lane.number))->dispose());
  }
  for (const Future<void>& f : closing) co_await f;
}

}  // namespace zentik
