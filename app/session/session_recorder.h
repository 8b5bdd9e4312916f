#pragma once
// The current session: its shots in memory, its numbers, and its journal on
// disk.
//
// - A session is a run of shots less than `sessionGap` (an hour) apart by the
//   wall clock. At start, resume() takes up the newest journal in the folder
//   when its last shot is less than an hour from now; a shot that comes an
//   hour or more after the session's last one begins a new session, so a
//   program left running overnight starts afresh in the morning just as a
//   restarted one does.
// - The gap is measured both ways: a last shot up to an hour *after* now (the
//   clock was set back a little, as time synchronisation does) still belongs
//   to the session; one further ahead cannot be dated against this clock, and
//   a new session is the safe choice, since splitting loses no shot while
//   joining two sessions would mix their numbers.
// - startNew() ("New session") ends the session; the next shot begins a new
//   journal. Nothing is written for a session without shots.
// - record() keeps the shot in memory and writes its line before it returns.
//   A journal that cannot be written (a read-only folder, a full disk) makes
//   journalFailed() true for the rest of the session and is reported once;
//   the shots go on being counted, and each later shot tries the journal
//   again. A new session starts with a clean slate.
// - A journal that cannot be read, or has damaged lines, is reported in one
//   line each; the damaged lines are skipped.
//
// No Qt: the command-line tool and the Windows build share it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/session/append_log.h"
#include "app/session/journal_entry.h"
#include "app/session/journal_writer.h"
#include "app/session/session_stats.h"

namespace zentik {

inline constexpr std::chrono::hours sessionGap{1};

// Whether a shot at `next` belongs to the session whose last shot came at `last`.
bool continuesSession(WallTime last, WallTime next);

class SessionRecorder {
 public:
  // Receives one line for the user's console (standard error by default).
  using Report = std::function<void(const std::string&)>;
  static void reportToStandardError(const std::string& line);

  SessionRecorder(std::filesystem::path folder, int seriesSize, Report report = reportToStandardError);

  // Takes up the newest journal in the folder if it continues into `now`.
  void resume(WallTime now);
  void record(const JournalEntry& entry);
  void startNew();
  // Counts the series again with the new size (5, 10 or 20).
  void setSeriesSize(int size);

  const AppendLog<JournalEntry>& shots() const { return _shots; }
  const SessionStats& stats() const { return _stats; }
  bool journalFailed() const { return _journalFailed; }
  // None until a new session's first shot names its journal.
  std::optional<std::filesystem::path> journalPath() const;

 private:
  std::filesystem::path _folder;
  Report _report;
  AppendLog<JournalEntry> _shots;
  SessionStats _stats;
  std::optional<JournalWriter> _writer;
  bool _journalFailed = false;
};

}  // namespace zentik
