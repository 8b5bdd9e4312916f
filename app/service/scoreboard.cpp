/*
 * Turns one lane's serial bytes into the state the screen shows. Chunks from the connector go
 * through _onBytes into the frame reader, and _handle passes each result to _onFrame or
 * _onGarbage. Good frames confirm the device, keep the link live and may give a numbered shot;
 * garbage counts towards rejecting a device still being identified. Two timers cover silence: one
 * closes the last burst, the other takes the link out of live. build() must run first, since it
 * supplies the connector and the subscriptions.
 */
#include "app/service/scoreboard.h"

#include <stdexcept>

#include "app/service/settings.h"
#include "app/service/shot_sound.h"

namespace zentik {

std::string toString(HubLink link) {
  switch (link) {
    case HubLink::searching:
      return "HubLink.searching";
    case HubLink::waitingForPad:
      return "HubLink.waitingForPad";
    case HubLink::live:
      return "HubLink.live";
  }
  return "HubLink.?";
}

ScoreboardState ScoreboardState::copyWith(const Changes& c) const {
  ScoreboardState next = *this;
  if (c.link) next.link = *c.link;
  // Calls the producer: an empty result clears the port, while an unset producer leaves it as it
  // was. The shot below works the same way.
  if (c.port) next.port = c.port();
  if (c.foreignDeviceAttached) next.foreignDeviceAttached = *c.foreignDeviceAttached;
  if (c.shot) next.shot = c.shot();
  if (c.soundDeviceMissing) next.soundDeviceMissing = *c.soundDeviceMissing;
  return next;
}

const Provider<SerialAutoConnector::DiscoverPorts> discoverPortsProvider(
    "discoverPortsProvider", [](Ref&) { return SerialAutoConnector::DiscoverPorts(discoverSerialPorts); });

const Provider<SerialAutoConnector::CreateTransport> createTransportProvider(
    "createTransportProvider", [](Ref&) { return SerialAutoConnector::CreateTransport(createSerialTransport); });

const Provider<WatchPortArrivals> watchPortArrivalsProvider(
    "watchPortArrivalsProvider", [](Ref&) { return WatchPortArrivals(watchPortArrivals); });

const ProviderFamily<LaneNumber, NotifierProvider<ScoreboardService>> scoreboardProvider =
    notifierFamily<LaneNumber, ScoreboardService>("scoreboardProvider");

SerialAutoConnector& ScoreboardService::_hubConnector() const {
  if (!_connector) throw std::logic_error("the scoreboard service is used before build");
  return *_connector;
}

ScoreboardState ScoreboardService::build() {
  _connector = ref().watch(hubConnectorProvider(_lane));
  _subscriptions.push_back(_connector->states().listen([this](const AutoConnectState& s) { _onConnectorState(s); }));
  _subscriptions.push_back(_connector->bytes().listen([this](const Bytes& chunk) { _onBytes(chunk); }));
  // A fresh flag for each build. Callbacks keep their own copy, so one left from a disposed build
  // still reads false after a rebuild.
  _built = std::make_shared<bool>(true);
  ref().onDispose([this, built = _built] {
    *built = false;
    for (auto& s : _subscriptions) s.cancel();
    _subscriptions.clear();
    _burstTimer.cancel();
    _silenceTimer.cancel();
  });
  // Started only after both listeners are in place, so nothing it emits from here on is missed.
  _connector->start();
  unawaited(ref().read(shotSoundProvider)->prepare());
  return ScoreboardState{};
}

void ScoreboardService::_onConnectorState(const AutoConnectState& s) {
  // On another port, or none, half a frame from the old device must not be joined to new bytes,
  // nor its garbage held against the next device.
  if (s.port != state().port) {
    _reader.reset();
    _garbageCount = 0;
  }
  HubLink link = HubLink::searching;
  switch (s.phase) {
    case AutoConnectPhase::searching:
      link = HubLink::searching;
      break;
    case AutoConnectPhase::identifying:
      link = HubLink::waitingForPad;
      break;
    case AutoConnectPhase::connected:
      // An open port alone never makes the link live; only a frame does. A link that is already
      // live stays so when the connector reports again.
      link = state().link == HubLink::live ? HubLink::live : HubLink::waitingForPad;
      break;
  }
  if (link != HubLink::live) _silenceTimer.cancel();
  const auto port = s.port;
  setState(state().copyWith({.link = link, .port = [port] { return port; }, .foreignDeviceAttached = !s.ignored.empty()}));
}

void ScoreboardService::_onBytes(const Bytes& chunk) {
  // Bursts are measured on the monotonic clock, so that a wall-clock step
  // can neither hold a burst open nor split one.
  auto& scheduler = Scheduler::current();
  _handle(_reader.add(chunk, scheduler.monoNow()));
  // Each chunk restarts the wait. The timer matters for the last burst, which no later chunk would
  // close, so its garbage would otherwise go unreported.
  _burstTimer.cancel();
  _burstTimer = scheduler.oneShot(hubFrameGap, [this] { _handle(_reader.idle(Scheduler::current().monoNow())); });
}

void ScoreboardService::_handle(const std::vector<HubReadResult>& results) {
  for (const auto& r : results) {
    if (const auto* read = std::get_if<HubFrameRead>(&r)) {
      _onFrame(read->frame);
    } else {
      _onGarbage();
    }
  }
}

void ScoreboardService::_onGarbage() {
  // Once a device is confirmed, noise on the line no longer counts against it.
  if (_hubConnector().state().phase != AutoConnectPhase::identifying) return;
  // The first two garbage results are tolerated and the third rejects. The count is cleared only
  // by a change of port.
  if (++_garbageCount >= 3) _hubConnector().rejectIdentity();
}

void ScoreboardService::_onFrame(const HubFrame& frame) {
  auto& c = _hubConnector();
  if (c.state().phase == AutoConnectPhase::identifying) {
    c.confirmIdentity();
    // Only a port the connector really accepted becomes the preferred Hub.
    if (c.state().phase == AutoConnectPhase::connected) {
      // A port without a serial number gives an empty text, which the first lane does not store as
      // its preferred Hub.
      const std::string serial = c.state().port ? c.state().port->serial : std::string();
      // Further lanes are tied to their Hub from the start, and shown from
      // the first frame that shows it is one.
      auto settings = ref().readNotifier(settingsProvider);
      if (_lane != firstLane) {
        settings->acceptLane(_lane);
      } else if (!serial.empty()) {
        settings->setPreferredHubSerial(serial);
      }
    }
  }
  // A frame still on its way from a port that is being dropped (rejected or
  // lost) or already gone says nothing about the Hub: no shot, no live link.
  if (c.state().phase != AutoConnectPhase::connected) return;
  // Every accepted frame, with or without a new shot, pushes the silence limit of 5 seconds ahead.
  _silenceTimer.cancel();
  _silenceTimer = Scheduler::current().oneShot(padSilenceLimit, [this] { _onPadSilent(); });

  // Kept from before this frame sets the link to live, because the centre sound depends on the
  // earlier link.
  const HubLink previous = state().link;
  ScoreboardState next = state().copyWith({.link = HubLink::live});
  // A counter of 0 or a repeat of the last one gives no shot. With counters 7, 7, 9 the shots are
  // number 1, none, and number 3. A later 4 is below the smallest seen, so it becomes the new base
  // and gets number 1.
  if (frame.count != 0 && frame.count != _lastCount) {
    _lastCount = frame.count;
    if (!_firstCount || frame.count < *_firstCount) _firstCount = frame.count;
    const Shot shot{frame.count - *_firstCount + 1, frame.count, frame.raw, TargetZone::fromRaw(frame.raw),
                    Scheduler::current().wallNow()};
    next = next.copyWith({.shot = [shot] { return std::optional<Shot>(shot); }});
    // Only while already live: never for the first frame after the Hub was
    // found or after a silence.
    if (previous == HubLink::live && shot.zone.ring == 0 &&
        chimesFor(ref().read(settingsProvider), ref().read(followedLaneProvider), _lane)) {
      _playCentre();
    }
  }
  setState(std::move(next));
}

void ScoreboardService::_playCentre() {
  auto sound = ref().read(shotSoundProvider);
  const Future<void> played = sound->playCentre();
  played.whenComplete([this, sound, built = _built] {
    // The flag is tested first, so a sound that ends after disposal never reaches state(). An
    // unchanged result is dropped to avoid a needless notification.
    if (!*built || sound->deviceMissing() == state().soundDeviceMissing) return;
    setState(state().copyWith({.soundDeviceMissing = sound->deviceMissing()}));
  });
}

void ScoreboardService::_onPadSilent() {
  // Only the link changes: the last shot and the port stay in the state.
  if (state().link == HubLink::live) setState(state().copyWith({.link = HubLink::waitingForPad}));
}

void ScoreboardService::clearShot() {
  // _lastCount stays: a repeat of the last counter still gives no shot.
  _firstCount.reset();
  setState(state().copyWith({.shot = [] { return std::optional<Shot>(); }}));
}

}  // namespace zentik
