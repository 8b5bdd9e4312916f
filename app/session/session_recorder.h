#pragma once
// The current session: its shots in memory, its numbers, and its journal on
// disk.
//
// - A session is a run of shots of one Hub less than `sessionGap` (an hour)
//   apart by the wall clock. At start, resume() takes up the journal with the
//   latest last shot in the folder when that shot is less than an hour
//   before now; a shot that comes an
//   hour or more after the session's last one begins a new session, so a
//   program left running overnight starts afresh in the morning just as a
//   restarted one does.
// - In a running program the gap is measured both ways: a shot up to an hour
//   *before* the last one (the clock was set back a little, as time
//   synchronisation does) still belongs to the session; one further back
//   cannot be dated against it, and a new session is the safe choice, since
//   splitting loses no shot while joining two sessions would mix their
//   numbers. At start, a journal with a shot more than `futureMargin` after
//   now is never taken up: it was written before the clock was set back, and
//   the session begun since (whose file name is then the older) is current.
// - A session belongs to the Hub whose serial its shots carry. Once the
//   program knows its Hub (hubConnected(), and with every shot), a session of
//   another Hub ends and the latest journal of this Hub is taken up as at
//   start, so that two programs sharing a data folder keep theirs apart.
// - A journal is written by one program at a time (JournalWriter locks it):
//   one another program holds is never taken up, and a new journal whose
//   name another program took meanwhile gets the next free name.
// - startNew() ("New session") ends the session; the next shot begins a new
//   journal. Nothing is written for a session without shots.
// - record() keeps the shot in memory and writes its line before it returns.
//   A journal that cannot be written (a full disk, a read-only folder) loses
//   no shot: the shots it did not take are held in memory, in order, and
//   written, oldest first, by the next record() or retry() that finds the
//   journal writable again, however many outages the program sees; a held
//   shot of a session that has ended meanwhile still goes to its own
//   journal. unsavedShots() counts them and journalTrouble() says why; each
//   outage is reported in one line when it begins and one when it ends.
// - A journal deleted while the program runs (the file, or its folder with
//   it) is noticed before the next line: a fresh file under the same name
//   (and folder) gets all of the session's shots again, then the new ones.
// - A journal that cannot be read, or has damaged lines, is reported in one
//   line each; the damaged lines are skipped.
//
// - A session is shot on one lane, by one shooter: setLane() names them.
//   A journal's first line is the lane's label, before the first shot; a
//   label changed while the session runs (the lane renamed) gets a line of
//   its own before the next shot, and the latest one names the session. A
//   new shooter begins a new session, as startNew() does. As with shots, a
//   label is written only with a shot after it, so a session without shots
//   still leaves nothing behind; a journal made again after a deletion, and
//   the held shots of an outage, carry their labels in their places. A
//   journal taken up reads its label back (lane()); the lane's label, when
//   set, then follows the same rules, so a journal of another shooter is
//   not continued. A recorder never told its lane writes no label.
//
// No Qt: the command-line tool and the Windows build share it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/session/append_log.h"
#include "app/session/journal_entry.h"
#include "app/session/journal_reader.h"
#include "app/session/journal_writer.h"
#include "app/session/session_stats.h"

namespace zentik {

inline constexpr std::chrono::hours sessionGap{1};
inline constexpr std::chrono::minutes futureMargin{5};

// Whether a shot at `next` belongs to the session whose last shot came at `last`.
bool continuesSession(WallTime last, WallTime next);

class SessionRecorder {
 public:
  // Receives one line for the user's console (standard error by default).
  using Report = std::function<void(const std::string&)>;
  static void reportToStandardError(const std::string& line);

  SessionRecorder(std::filesystem::path folder, int seriesSize, Report report = reportToStandardError);

  // Takes up the journal with the latest last shot (of the Hub with serial
  // `hub`, when given) if it continues into `now`.
  void resume(WallTime now, std::optional<std::string> hub = std::nullopt);
  // The lane the shots are shot on from now, and by whom.
  void setLane(LaneLabel label);
  // The program's Hub is the one with `serial` (empty: it has none).
  void hubConnected(const std::string& serial, WallTime now);
  void record(const JournalEntry& entry);
  // Writes the held shots, if the journal takes them now. True when that
  // changed unsavedShots() or journalTrouble().
  bool retry();
  void startNew();
  // Counts the series again with the new size (5, 10 or 20).
  void setSeriesSize(int size);

  const AppendLog<JournalEntry>& shots() const { return _shots; }
  const SessionStats& stats() const { return _stats; }
  // The current session's label (the one a new session begins with while
  // it has no shots); none for a session whose journal names no lane.
  const std::optional<LaneLabel>& lane() const { return _lane; }
  // The shots held in memory that are not yet in their journal, of this
  // session and of ended ones.
  std::size_t unsavedShots() const;
  // Why they are not: none while every shot is in its journal.
  const std::optional<WriteFailure>& journalTrouble() const { return _trouble; }
  // None until a new session's first shot names its journal.
  std::optional<std::filesystem::path> journalPath() const;

 private:
  // A session's journal and the lines that belong in it.
  struct Journal {
    std::shared_ptr<JournalWriter> writer;
    AppendLog<JournalEntry> shots;
    std::size_t written = 0;           // the first ones of `shots`, in the file
    std::vector<JournalLabel> labels;  // each before shots[at]
    std::size_t labelsWritten = 0;     // the first ones of `labels`, in the file

    // Writes the next line: the label due before the next shot, else the shot.
    bool appendNext(WriteFailure& failure);
  };
  // Writes what `journal` lacks; false at the first line it does not take.
  bool _catchUp(Journal& journal, WriteFailure& failure);
  // Takes up the latest journal (of `hub`, when given) that continues into
  // `now`, is in no future and no other program holds.
  void _takeUp(WallTime now, const std::optional<std::string>& hub);
  // Writes every held shot that the journals take, oldest first.
  void _writeHeld();
  // Gives the session the lane's label, if one was set: a new session for a
  // new shooter, else a label line before the next shot.
  void _followLane();

  std::filesystem::path _folder;
  Report _report;
  AppendLog<JournalEntry> _shots;
  SessionStats _stats;
  std::optional<std::string> _hub;  // the serial of the program's Hub, once known
  std::optional<LaneLabel> _laneSet;  // as setLane() last named it
  std::optional<LaneLabel> _lane;     // the current session's
  std::optional<Journal> _journal;  // this session's, once it has one
  std::vector<Journal> _ended;      // ended sessions with shots still held
  std::optional<WriteFailure> _trouble;
  std::string _troublePath;  // the journal the outage began with, for its report
};

}  // namespace zentik
