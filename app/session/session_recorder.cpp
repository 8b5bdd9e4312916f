#include "app/session/session_recorder.h"

#include <iostream>

#include "app/session/journal_reader.h"
#include "app/session/session_folder.h"

namespace zentik {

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

void SessionRecorder::resume(WallTime now) {
  const auto journals = journalsIn(_folder);
  if (journals.empty()) return;
  const auto& newest = journals.back();
  std::string error;
  auto contents = readJournal(newest, error);
  if (!contents) {
    _report("cannot read the session journal " + pathText(newest) + ": " + error);
    return;
  }
  if (!contents->skippedLines.empty()) _report(damagedLinesText(newest, contents->skippedLines));
  if (contents->entries.empty() || !continuesSession(contents->entries.back().time.time, now)) return;
  _stats = SessionStats::of(contents->entries, _stats.seriesSize());
  _shots = AppendLog<JournalEntry>(std::move(contents->entries));
  _journal = Journal{std::make_shared<JournalWriter>(newest), _shots, _shots.size()};
}

void SessionRecorder::record(const JournalEntry& entry) {
  if (!_shots.empty() && !continuesSession(_shots.back().time.time, entry.time.time)) startNew();
  if (!_journal) _journal = Journal{std::make_shared<JournalWriter>(newJournalPath(_folder, entry.time.time)), {}, 0};
  _shots.push_back(entry);
  _stats.add(entry);
  _journal->shots = _shots;
  _writeHeld();
}

bool SessionRecorder::retry() {
  const std::size_t held = unsavedShots();
  const auto trouble = _trouble;
  if (held == 0) return false;
  _writeHeld();
  return unsavedShots() != held || (trouble.has_value() != _trouble.has_value()) ||
         (trouble && _trouble && trouble->diskFull != _trouble->diskFull);
}

bool SessionRecorder::_catchUp(Journal& journal, WriteFailure& failure) {
  if (journal.writer->fileDeleted() && journal.written > 0) {
    _report("the session journal " + pathText(journal.writer->path()) + " was deleted; its " +
            std::to_string(journal.shots.size()) + " shots go to a fresh one");
    journal.written = 0;
  }
  for (; journal.written < journal.shots.size(); ++journal.written) {
    if (!journal.writer->append(journal.shots[journal.written], failure)) return false;
  }
  return true;
}

void SessionRecorder::_writeHeld() {
  WriteFailure failure;
  const Journal* stuck = nullptr;
  for (auto& j : _ended) {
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
  std::erase_if(_ended, [](const Journal& j) { return j.written == j.shots.size(); });
}

void SessionRecorder::startNew() {
  if (_journal && _journal->written < _journal->shots.size()) _ended.push_back(std::move(*_journal));
  _journal.reset();
  _shots = {};
  _stats = SessionStats(_stats.seriesSize());
}

void SessionRecorder::setSeriesSize(int size) { _stats = SessionStats::of(_shots.items(), size); }

}  // namespace zentik
