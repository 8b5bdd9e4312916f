/*
 * Holds the current session in three parts that must stay in step: the shots, their statistics and
 * the writer of their journal. resume() fills all three from the newest journal or leaves them
 * empty; record() adds to each, and startNew() clears them together. An empty writer means that no
 * journal has been chosen yet.
 */
#include "app/session/session_recorder.h"

#include <iostream>

#include "app/session/journal_reader.h"
#include "app/session/session_folder.h"

namespace zentik {

bool continuesSession(WallTime last, WallTime next) {
  const auto gap = next > last ? next - last : last - next;
  // Strictly less: after a shot at 10:00:00 one at 10:59:59 continues the session, one at 11:00:00
  // does not.
  return gap < sessionGap;
}

void SessionRecorder::reportToStandardError(const std::string& line) { std::cerr << "zentik: " << line << "\n"; }

SessionRecorder::SessionRecorder(std::filesystem::path folder, int seriesSize, Report report)
    : _folder(std::move(folder)), _report(std::move(report)), _stats(seriesSize) {}

std::optional<std::filesystem::path> SessionRecorder::journalPath() const {
  return _writer ? std::optional<std::filesystem::path>(_writer->path()) : std::nullopt;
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
  // Counted before the next line moves the entries away.
  _stats = SessionStats::of(contents->entries, _stats.seriesSize());
  _shots = AppendLog<JournalEntry>(std::move(contents->entries));
  _writer.emplace(newest);
}

void SessionRecorder::record(const JournalEntry& entry) {
  // This has to come before the writer is chosen, as startNew() drops the old one and the shot
  // then names a new journal.
  if (!_shots.empty() && !continuesSession(_shots.back().time.time, entry.time.time)) startNew();
  if (!_writer) _writer.emplace(newJournalPath(_folder, entry.time.time));
  _shots.push_back(entry);
  _stats.add(entry.raw);
  std::string error;
  // The append is tried for every shot; the flag only holds back repeated reports.
  if (!_writer->append(entry, error) && !_journalFailed) {
    _journalFailed = true;
    _report("cannot write the session journal " + pathText(_writer->path()) + ": " + error +
            " (the session goes on without it)");
  }
}

void SessionRecorder::startNew() {
  _shots = {};
  _stats = SessionStats(_stats.seriesSize());
  _writer.reset();
  _journalFailed = false;
}

// Needs all the shots, since the totals of full series cannot be cut anew: 23 shots make 2 full
// series of 10 and 3 over, or 4 of 5 and 3 over.
void SessionRecorder::setSeriesSize(int size) { _stats = SessionStats::of(_shots.items(), size); }

}  // namespace zentik
