/*
 * Keeps the current session in memory and its journal file in step, with memory ahead of the file
 * whenever a write fails. record() adds the shot to memory first, then _writeHeld() runs
 * _catchUp() over the ended journals and the current one, and appendNext() writes one line at a
 * time. The cursors `written` and `labelsWritten` move only after a successful append, so they
 * alone say what is still owed to disk. _takeUp() and startNew() replace shots, numbers, label and
 * journal together.
 */
#include "app/session/session_recorder.h"

#include <iostream>

#include "app/session/journal_reader.h"
#include "app/session/session_folder.h"

namespace zentik {

// The smaller time is subtracted from the larger, so the gap is never negative. After a shot at
// 10:00, one at 10:59 or 9:30 continues the session; one at 11:00 exactly does not.
bool continuesSession(WallTime last, WallTime next) {
  const auto gap = next > last ? next - last : last - next;
  return gap < sessionGap;
}

void SessionRecorder::reportToStandardError(const std::string& line) { std::cerr << "zentik: " << line << "\n"; }

SessionRecorder::SessionRecorder(std::filesystem::path folder, int seriesSize, Report report)
    : _folder(std::move(folder)), _report(std::move(report)), _stats(seriesSize) {}

std::optional<std::filesystem::path> SessionRecorder::journalPath() const {
  return _journal ? std::optional<std::filesystem::path>(_journal->writer->path()) : std::nullopt;
}

std::size_t SessionRecorder::unsavedShots() const {
  std::size_t held = _journal ? _journal->shots.size() - _journal->written : 0;
  for (const auto& j : _ended) held += j.shots.size() - j.written;
  return held;
}

void SessionRecorder::resume(WallTime now, std::optional<std::string> hub) {
  if (hub) _hub = hub;
  _takeUp(now, hub);
}

void SessionRecorder::setLane(LaneLabel label) {
  _laneSet = std::move(label);
  _followLane();
}

// With no journal there are no shots either, so the label is simply adopted and record() queues it
// as the first line.
void SessionRecorder::_followLane() {
  if (!_laneSet || _lane == _laneSet) return;
  if (!_journal) {
    _lane = _laneSet;
    return;
  }
  // A journal that names no lane names no shooter either.
  if (_laneSet->shooter != (_lane ? _lane->shooter : std::string())) {
    startNew();
    return;
  }
  _lane = _laneSet;
  auto& labels = _journal->labels;
  // A label still waiting for the next shot gives way to this one.
  if (!labels.empty() && labels.back().at == _journal->shots.size() && _journal->labelsWritten < labels.size()) {
    labels.pop_back();
  }
  // Lane A renamed to B and back before a shot: B has just been dropped, A is still the last
  // label, and no line is added.
  if (labels.empty() || labels.back().label != *_lane) labels.push_back({_journal->shots.size(), *_lane});
}

void SessionRecorder::hubConnected(const std::string& serial, WallTime now) {
  if (_hub == serial) return;
  _hub = serial;
  // A session taken up before the Hub was known stays if its last shot already carries this
  // serial.
  if (!_shots.empty() && _shots.back().hubSerial == serial) return;
  // Must come before _takeUp(), which overwrites _journal: startNew() first moves a journal with
  // held shots to _ended.
  startNew();
  _takeUp(now, serial);
}

void SessionRecorder::_takeUp(WallTime now, const std::optional<std::string>& hub) {
  auto unreadable = [this](const std::filesystem::path& path, const std::string& why) {
    _report("cannot read the session journal " + pathText(path) + ": " + why);
  };
  for (const auto& j : journalsByLastShot(_folder, unreadable)) {
    if (j.latestShot > now + futureMargin) continue;
    if (now - j.lastShot >= sessionGap) return;  // and every one after it
    if (hub && j.hubSerial != *hub) continue;
    auto writer = std::make_shared<JournalWriter>(j.path);
    // The journal is claimed before it is read, so that what is read is what this program goes on
    // writing to.
    WriteFailure failure;
    // A journal that cannot be opened for another reason is taken up all the
    // same: its shots are held until it can be.
    if (!writer->claim(failure) && writer->lockedElsewhere()) continue;
    std::string error;
    auto contents = readJournal(j.path, error);
    if (!contents) {
      _report("cannot read the session journal " + pathText(j.path) + ": " + error);
      return;
    }
    if (!contents->skippedLines.empty()) _report(damagedLinesText(j.path, contents->skippedLines));
    // Counted before the next line moves the entries away.
    _stats = SessionStats::of(contents->entries, _stats.seriesSize());
    _shots = AppendLog<JournalEntry>(std::move(contents->entries));
    _lane = contents->lane();
    // Taken before the labels are moved below. Both cursors start at the end, since all that was
    // read is already in the file.
    const std::size_t labels = contents->labels.size();
    _journal = Journal{std::move(writer), _shots, _shots.size(), std::move(contents->labels), labels};
    _followLane();
    return;
  }
}

void SessionRecorder::record(const JournalEntry& entry) {
  // First, because it may take up another journal, and the gap below must be measured against that
  // one's last shot.
  hubConnected(entry.hubSerial, entry.time.time);
  if (!_shots.empty() && !continuesSession(_shots.back().time.time, entry.time.time)) startNew();
  if (!_journal) {
    _journal = Journal{};
    _journal->writer = std::make_shared<JournalWriter>(newJournalPath(_folder, entry.time.time));
    if (_lane) _journal->labels.push_back({0, *_lane});
  }
  _shots.push_back(entry);
  _stats.add(entry);
  // The journal has its own list because it can outlive the session in _ended, after startNew()
  // has emptied _shots.
  _journal->shots = _shots;
  _writeHeld();
}

bool SessionRecorder::retry() {
  const std::size_t held = unsavedShots();
  const auto trouble = _trouble;
  if (held == 0) return false;
  _writeHeld();
  // Besides the count, only trouble appearing, ending or changing its disk-full flag counts as a
  // change; a different reason text does not.
  return unsavedShots() != held || (trouble.has_value() != _trouble.has_value()) ||
         (trouble && _trouble && trouble->diskFull != _trouble->diskFull);
}

// Needs a shot still unwritten, as shots[written] is read when no label is due. With labels at 0
// and 2 and three shots, the lines are label, shot, shot, label, shot.
bool SessionRecorder::Journal::appendNext(WriteFailure& failure) {
  if (labelsWritten < labels.size() && labels[labelsWritten].at <= written) {
    if (!writer->append(labels[labelsWritten].label, failure)) return false;
    ++labelsWritten;
  } else {
    if (!writer->append(shots[written], failure)) return false;
    ++written;
  }
  return true;
}

bool SessionRecorder::_catchUp(Journal& journal, WriteFailure& failure) {
  const bool begun = journal.written > 0 || journal.labelsWritten > 0;
  if (journal.writer->fileDeleted() && begun) {
    _report("the session journal " + pathText(journal.writer->path()) + " was deleted; its " +
            std::to_string(journal.shots.size()) + " shots go to a fresh one");
    journal.written = journal.labelsWritten = 0;
  }
  // Only shots keep the loop going, so a label after the last shot waits for the next one.
  while (journal.written < journal.shots.size()) {
    if (journal.appendNext(failure)) continue;
    // Only a journal with no line written yet may change its name; later the session would be
    // split over two files.
    if (journal.written > 0 || journal.labelsWritten > 0 || !journal.writer->lockedElsewhere()) return false;
    // Another program began a journal under this name meanwhile.
    journal.writer = std::make_shared<JournalWriter>(newJournalPath(_folder, journal.shots[0].time.time));
    if (!journal.appendNext(failure)) return false;
  }
  return true;
}

void SessionRecorder::_writeHeld() {
  WriteFailure failure;
  const Journal* stuck = nullptr;
  for (auto& j : _ended) {
    // Once one journal is stuck the later ones are not tried, which keeps the order and leaves
    // `failure` describing the stuck one.
    if (!stuck && !_catchUp(j, failure)) stuck = &j;
  }
  if (!stuck && _journal && !_catchUp(*_journal, failure)) stuck = &*_journal;
  if (stuck) {
    if (!_trouble) {
      _troublePath = pathText(stuck->writer->path());
      _report("cannot write the session journal " + _troublePath + ": " + failure.reason +
              " (the shots are kept and written once it can be)");
    }
    _trouble = failure;
  } else if (_trouble) {
    _trouble.reset();
    _report("the session journal " + _troublePath + " is written again; no shot was lost");
  }
  // Last, since `stuck` may point into _ended.
  std::erase_if(_ended, [](const Journal& j) { return j.written == j.shots.size(); });
}

void SessionRecorder::startNew() {
  // A fully written journal is let go; one with held shots moves to _ended, where _writeHeld()
  // still finds it.
  if (_journal && _journal->written < _journal->shots.size()) _ended.push_back(std::move(*_journal));
  _journal.reset();
  _lane = _laneSet;
  _shots = {};
  _stats = SessionStats(_stats.seriesSize());
}

void SessionRecorder::setSeriesSize(int size) { _stats = SessionStats::of(_shots.items(), size); }

}  // namespace zentik
