#pragma once
// The lanes of a run: one per Hub on this PC.
//
// A lane owns its route from the cable to the screen: its connector
// (`hubConnectorProvider(n)`, one Hub), its scoreboard (`scoreboardProvider(n)`,
// app/service/scoreboard.h: frame reader, timers, numbering), its session
// (`sessionProvider(n)`, app/session/session_notifier.h) and its sound rule
// (`chimesFor`). Each is a member of a keyed provider family, so a reader
// (the screen, a tile, an export) takes a lane number and gets that lane's
// objects, made on first use and kept until the root scope goes.
//
// Which Hub is whose (HubRoster):
// - One lane (a settings file from before lanes, or a single Hub): lane 1
//   takes any Hub, preferring the remembered one, exactly as a one-lane
//   program always did.
// - Once lane 1 is connected, a Hub with another USB serial that appears
//   gets a lane of its own, numbered after the last, remembered in the
//   settings ("lanes") across runs. From then on every lane takes only its
//   own Hub (lane 1 its remembered one), so a lane never shows another
//   lane's shots; a lane whose Hub is unplugged shows "No Hub" in its place.
// - A lane made for a new device is shown only once that device has sent
//   a Hub's frame (LaneConfig::accepted): a device with the Hub's USB
//   identity that is not one keeps its hidden lane, so it gets no tile and
//   no second lane.
// - A Hub without a serial number cannot be told apart from another: only
//   lane 1 takes it.
// - Every lane's scan asks the system once for all ports (a scan in flight
//   is shared); new Hubs are looked for after each scan, when a lane
//   connects and when the system reports a new serial device, so that no
//   timer runs while every lane is connected.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/lane/lane_config.h"
#include "core/connection/auto_connector.h"
#include "platform/runtime/providers.h"

namespace zentik {

struct Settings;

// Shares one search of the system among the lanes and decides which ports
// each lane's connector may see.
class HubRoster : public std::enable_shared_from_this<HubRoster> {
 public:
  using Lanes = std::function<std::vector<LaneConfig>()>;
  using AddLane = std::function<void(const std::string& hubSerial)>;

  HubRoster(SerialAutoConnector::DiscoverPorts discover, Lanes lanes, AddLane addLane);

  // The search lane `lane`'s connector runs.
  SerialAutoConnector::DiscoverPorts discoverFor(LaneNumber lane);
  // The ports lane `lane` may open among those found (the rules above).
  std::vector<DiscoveredPort> portsFor(LaneNumber lane, const std::vector<DiscoveredPort>& found) const;
  // Lane `lane`'s connector, once made: the roster looks for new Hubs when
  // it connects, and asks it to scan when a serial device arrives.
  void attach(LaneNumber lane, std::shared_ptr<SerialAutoConnector> connector);
  // The system reports a new serial device.
  void portArrived();

 private:
  Future<std::vector<DiscoveredPort>> _discover(UsbDeviceSpec spec);
  Future<void> _lookForNewHubs();
  // Gives each Hub in `found` that no lane has a lane, when that is due.
  void _noticeNewHubs(const std::vector<DiscoveredPort>& found);

  SerialAutoConnector::DiscoverPorts _discoverPorts;
  Lanes _lanes;
  AddLane _addLane;
  std::optional<Future<std::vector<DiscoveredPort>>> _inFlight;
  std::map<LaneNumber, std::weak_ptr<SerialAutoConnector>> _connectors;
  std::vector<Subscription> _subscriptions;
};

extern const Provider<std::shared_ptr<HubRoster>> hubRosterProvider;
extern const ProviderFamily<LaneNumber, Provider<std::shared_ptr<SerialAutoConnector>>> hubConnectorProvider;

// The lane whose full screen is shown while there are several; none while
// the grid is.
class FollowedLaneNotifier : public Notifier<std::optional<LaneNumber>> {
 public:
  std::optional<LaneNumber> build() override { return std::nullopt; }
  void follow(LaneNumber lane) { setState(lane); }
  void backToRange() { setState(std::nullopt); }
};
extern const NotifierProvider<FollowedLaneNotifier> followedLaneProvider;

// Whether a centre hit on `lane` chimes: with one lane, as the sound setting
// says; with several, the followed lane as the sound setting says, and in
// the grid the lanes whose own sound is on (and only while the sound
// setting is on), so that the grid is silent until the user asks.
bool chimesFor(const Settings& settings, const std::optional<LaneNumber>& followed, LaneNumber lane);

// Keeps every lane of the settings running: each lane's session (and with
// it its scoreboard and connector) is made when the lane first appears.
// `present(true)` when the first lane finds a Hub, `present(false)` when
// the last one loses it.
Subscription runLanes(ProviderContainer& root, std::function<void(bool present)> present = nullptr);

// Closes every lane's Hub port; complete when all are closed.
Future<void> closeAllHubs(ProviderContainer& root);

}  // namespace zentik
