#include "app/session/session_notifier.h"

#include <QStandardPaths>

#include <tuple>

#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/session/missed_shots.h"
#include "platform/runtime/scheduler.h"

namespace zentik {

std::filesystem::path defaultSessionsFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Passing UTF-16 lets path convert to its native form, so characters outside the Windows code
  // page survive.
  return std::filesystem::path(data.toStdU16String()) / "zentik-scoreboard" / "sessions";
}

const Provider<std::filesystem::path> sessionsFolderProvider("sessionsFolderProvider",
                                                             [](Ref&) { return defaultSessionsFolder(); });

const ProviderFamily<LaneNumber, NotifierProvider<SessionNotifier>> sessionProvider =
    notifierFamily<LaneNumber, SessionNotifier>("sessionProvider");

std::optional<LaneLabel> laneLabelOf(const std::vector<LaneConfig>& lanes, LaneNumber lane) {
  const LaneConfig* config = findLane(lanes, lane);
  if (!config || (shownLanes(lanes).size() <= 1 && config->shooter.empty())) return std::nullopt;
  return LaneLabel{config->number, config->name, config->shooter};
}

SessionState SessionNotifier::build() {
  const Settings settings = ref().read(settingsProvider);
  _recorder = std::make_unique<SessionRecorder>(ref().read(sessionsFolderProvider), settings.seriesSize);
  // The label first, so that a journal of another shooter is not taken up.
  if (auto label = laneLabelOf(settings.lanes, _lane)) _recorder->setLane(*label);
  // One of several lanes knows its Hub from the start and takes up only
  // that Hub's journal; a lone lane takes up the latest, as it always did.
  const LaneConfig* config = findLane(settings.lanes, _lane);
  _recorder->resume(Scheduler::current().wallNow(),
                    settings.lanes.size() > 1 && config ? config->hubSerial : std::nullopt);

  // Every frame replaces the scoreboard's state; only a different shot is a
  // new one. Two shots in a row never share their counter, so the shot's
  // fields tell them apart.
  auto shotKey = [](const ScoreboardState& s) {
    return s.shot ? std::optional(std::tuple(s.shot->number, s.shot->count, s.shot->raw, s.shot->time))
                  : std::nullopt;
  };
  auto shots = ref().container().listenSelected(scoreboardProvider(_lane), shotKey, [this](const auto&, const auto& next) {
    if (!next || !mounted()) return;
    const ScoreboardState s = ref().read(scoreboardProvider(_lane));
    const JournalEntry fired{s.shot->number, s.shot->count, localOffsetTime(s.shot->time), s.shot->raw,
                             s.port ? s.port->serial : std::string()};
    for (const JournalEntry& e : entriesFor(_recorder->shots().items(), fired)) _recorder->record(e);
    _publish();
    _retryWhileHeld();
  });
  // A session belongs to one Hub: the one connected decides which is taken up.
  auto hub = ref().container().listenSelected(
      scoreboardProvider(_lane), [](const ScoreboardState& s) { return s.port ? std::optional(s.port->serial) : std::nullopt; },
      [this](const auto&, const std::optional<std::string>& serial) {
        if (!serial || !mounted()) return;
        _recorder->hubConnected(*serial, Scheduler::current().wallNow());
        _publish();
      });
  auto seriesSize = ref().container().listenSelected(
      settingsProvider, [](const Settings& s) { return s.seriesSize; }, [this](int, int size) {
        if (!mounted()) return;
        _recorder->setSeriesSize(size);
        _publish();
      });
  // A renamed lane labels its journal anew; a new shooter begins a session.
  // Once labelled, always: a shooter taken off is a new session too.
  auto label = ref().container().listenSelected(
      settingsProvider, [lane = _lane](const Settings& s) { return laneLabelOf(s.lanes, lane); },
      [this](const auto&, const std::optional<LaneLabel>& next) {
        if (!mounted()) return;
        const Settings settings = ref().read(settingsProvider);
        const LaneConfig* config = findLane(settings.lanes, _lane);
        if (next) {
          _recorder->setLane(*next);
        } else if (_recorder->lane() && config) {
          _recorder->setLane(LaneLabel{config->number, config->name, config->shooter});
        } else {
          return;
        }
        _publish();
      });
  ref().onDispose([this, shots, hub, seriesSize, label]() mutable {
    shots.cancel();
    hub.cancel();
    seriesSize.cancel();
    label.cancel();
    _retry.cancel();
    _retrying = false;
  });
  return _snapshot();
}

void SessionNotifier::startNewSession() {
  if (!mounted()) return;
  _recorder->startNew();
  // Published at once, so the empty session shows before its first shot comes.
  _publish();
}

void SessionNotifier::_retryWhileHeld() {
  if (_retrying || _recorder->unsavedShots() == 0) return;
  _retrying = true;
  _retry = Scheduler::current().oneShot(retryEvery, [this] {
    _retrying = false;
    if (!mounted()) return;
    if (_recorder->retry()) _publish();
    _retryWhileHeld();
  });
}

std::optional<Shot> numberedInSession(std::optional<Shot> shot, const SessionState& session) {
  if (!shot) return shot;
  // From the newest back: while the session takes in the next shot (and
  // the missed ones before it) the shot on screen is that many behind.
  const std::size_t end = session.shots.size();
  const std::size_t behind = static_cast<std::size_t>(maxMissedRun) + 2;
  for (std::size_t i = end; i > 0 && end - i < behind; --i) {
    const JournalEntry& e = session.shots[i - 1];
    if (!e.missed && e.count == shot->count && e.raw == shot->raw && e.time.time == shot->time) {
      shot->number = e.number;
      break;
    }
  }
  return shot;
}

SessionState SessionNotifier::_snapshot() const {
  return {_recorder->shots(),          _recorder->stats(),       _recorder->unsavedShots(),
          _recorder->journalTrouble(), _recorder->journalPath(), _recorder->lane()};
}

}  // namespace zentik
