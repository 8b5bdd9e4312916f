#pragma once
// The state machine between the serial link and the screen: follows the
// connector, cuts its bytes into frames, numbers the shots, confirms or
// rejects the device, notices a silent pad and asks for the centre sound.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "app/protocol/hub_frame_reader.h"
#include "app/lane/lanes.h"
#include "core/connection/auto_connector.h"
#include "core/protocol/target_zone.h"
#include "core/transport/port_arrivals.h"
#include "platform/runtime/local_time.h"  // a shot's time is shown in local time
#include "platform/runtime/providers.h"
#include "platform/runtime/scheduler.h"
#include "platform/runtime/stream.h"

namespace zentik {

enum class HubLink {
  searching,      // no Hub port is open
  waitingForPad,  // a Hub port is open or being identified; the pad is quiet
  live,           // frames are arriving
};
std::string toString(HubLink link);  // "HubLink.live"
inline std::ostream& operator<<(std::ostream& os, HubLink l) { return os << toString(l); }

inline constexpr Duration padSilenceLimit = std::chrono::seconds(2) * 5 / 2;

struct Shot {
  // Counted from the smallest counter seen since start or the last clear;
  // the screen shows the session's number instead where the session holds
  // the shot (numberedInSession in session_notifier.h).
  std::int64_t number;
  std::int64_t count;   // the frame's counter
  int raw;              // the frame's zone code
  TargetZone zone;
  WallTime time;  // when the frame was handled
  int score() const { return zone.ring; }
  bool operator==(const Shot&) const = default;
};

// No value equality: every replacement notifies.
struct ScoreboardState {
  HubLink link = HubLink::searching;
  std::optional<DiscoveredPort> port;
  bool foreignDeviceAttached = false;
  std::optional<Shot> shot;
  // The last centre sound found no sound device to play on.
  bool soundDeviceMissing = false;

  // `port` and `shot` are producers, so that clearing differs from keeping.
  struct Changes {
    std::optional<HubLink> link = std::nullopt;
    std::function<std::optional<DiscoveredPort>()> port = nullptr;
    std::optional<bool> foreignDeviceAttached = std::nullopt;
    std::function<std::optional<Shot>()> shot = nullptr;
    std::optional<bool> soundDeviceMissing = std::nullopt;
  };
  ScoreboardState copyWith(const Changes& c) const;
};

// How the connector reaches the system; tests override these.
extern const Provider<SerialAutoConnector::DiscoverPorts> discoverPortsProvider;
extern const Provider<SerialAutoConnector::CreateTransport> createTransportProvider;
// The system's notices of new serial devices, each of which makes the
// connectors scan at once (app/lane/lanes.h).
extern const Provider<WatchPortArrivals> watchPortArrivalsProvider;

// One lane's scoreboard: its connector is `hubConnectorProvider(lane)`.
class ScoreboardService : public Notifier<ScoreboardState> {
 public:
  explicit ScoreboardService(LaneNumber lane = firstLane) : _lane(lane) {}
  ScoreboardState build() override;
  LaneNumber lane() const { return _lane; }
  void clearShot();

 private:
  void _onConnectorState(const AutoConnectState& s);
  void _onBytes(const Bytes& chunk);
  void _handle(const std::vector<HubReadResult>& results);
  void _onFrame(const HubFrame& frame);
  void _onGarbage();
  void _onPadSilent();
  void _playCentre();
  SerialAutoConnector& _hubConnector() const;

  LaneNumber _lane;
  std::shared_ptr<SerialAutoConnector> _connector;
  HubFrameReader _reader;
  std::vector<Subscription> _subscriptions;
  Timer _burstTimer;
  Timer _silenceTimer;
  std::optional<std::int64_t> _lastCount;
  std::optional<std::int64_t> _firstCount;
  int _garbageCount = 0;
  // False once this build is disposed: a sound still playing then tells no one.
  std::shared_ptr<bool> _built;
};

extern const ProviderFamily<LaneNumber, NotifierProvider<ScoreboardService>> scoreboardProvider;

}  // namespace zentik
