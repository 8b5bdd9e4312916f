#pragma once
// The session in the module's provider graph: `sessionProvider` records
// every shot the scoreboard accepts and publishes the session's shots and
// numbers after each.
//
// - It listens to the scoreboard: a new `shot` in the scoreboard's state is
//   recorded (and its journal line written) while that state is being
//   published, before the next frame is handled. Clear, which only takes
//   the shot off the screen, is not a shot and does not end the session.
// - Shots the pad counted that never arrived are recorded as missed, before
//   the shot that shows the gap (missed_shots.h). Every shot is numbered in
//   its session, missed ones too.
// - Created at start (the module reads it right after building its root
//   scope), so the last session is taken up, or a new one begun, before the
//   first shot can arrive.
// - The connected Hub (the scoreboard's port) tells the recorder whose
//   session is current: a session of another Hub is not continued.
// - The series size follows the settings; the journals' folder comes from
//   `sessionsFolderProvider`, which tests override.
// - See SessionRecorder for what makes a session and what a journal that
//   cannot be written does. While shots are held, the journal is tried again
//   every `retryEvery` (and with each shot); no timer runs while none is.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/lane/lane_config.h"
#include "app/service/scoreboard.h"
#include "app/session/append_log.h"
#include "app/session/journal_entry.h"
#include "app/session/session_recorder.h"
#include "app/session/session_stats.h"
#include "platform/runtime/providers.h"
#include "platform/runtime/scheduler.h"

namespace zentik {

// No value equality: every replacement notifies.
struct SessionState {
  AppendLog<JournalEntry> shots;
  SessionStats stats;
  // Shots held in memory because their journal could not be written yet,
  // and why; 0 and none while every shot is in its journal.
  std::size_t unsavedShots = 0;
  std::optional<WriteFailure> journalTrouble;
  // None until a new session's first shot names its journal.
  std::optional<std::filesystem::path> journalPath;
  // The lane and shooter the session's journal names; none for a session
  // of a lone lane without a shooter, whose journal names none.
  std::optional<LaneLabel> lane;
};

// What lane `lane`'s journals are labelled with: its name and shooter once
// there are several lanes or it has a shooter; none for a lone lane without
// one, whose journals stay as they always were.
std::optional<LaneLabel> laneLabelOf(const std::vector<LaneConfig>& lanes, LaneNumber lane);

// $XDG_DATA_HOME (or ~/.local/share)/zentik-scoreboard/sessions on Linux,
// %LOCALAPPDATA%\zentik-scoreboard\sessions on Windows.
std::filesystem::path defaultSessionsFolder();

extern const Provider<std::filesystem::path> sessionsFolderProvider;

// The shot with its number in the session when the session holds it (one
// shot, one number on every screen), else as the scoreboard numbered it.
std::optional<Shot> numberedInSession(std::optional<Shot> shot, const SessionState& session);

// One lane's session: it follows `scoreboardProvider(lane)`.
class SessionNotifier : public Notifier<SessionState> {
 public:
  static constexpr std::chrono::seconds retryEvery{2};

  explicit SessionNotifier(LaneNumber lane = firstLane) : _lane(lane) {}

  SessionState build() override;
  // "New session": the next shot begins a new journal. Does nothing once
  // the provider scope has gone.
  void startNewSession();

 private:
  SessionState _snapshot() const;
  void _publish() { setState(_snapshot()); }
  // Starts the retry timer while shots are held and none runs.
  void _retryWhileHeld();

  LaneNumber _lane;
  std::unique_ptr<SessionRecorder> _recorder;
  Timer _retry;
  bool _retrying = false;
};

extern const ProviderFamily<LaneNumber, NotifierProvider<SessionNotifier>> sessionProvider;

}  // namespace zentik
