#pragma once
// The session's shots and series as list models, newest first, for the
// session panel's list views.
//
// - A row offers its cells' texts (cellsRole, for painting in columns with
//   tabular figures) and one sentence for screen readers and Qt's own
//   display (Qt::AccessibleTextRole, Qt::DisplayRole).
// - The models hold the session's values (an AppendLog shares the shots, so
//   handing in the session after every shot costs nothing), answer from
//   them in O(1) per row, and tell the view only what changed: the next
//   shots of the same session are rows inserted at the top (a view keeps its
//   place), anything else (a new session, another series size) a reset.
//
// Shots are numbered in the session from 1, missed ones too; the readout
// shows the same number for the session's newest shot.

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include "app/session/append_log.h"
#include "app/session/journal_entry.h"
#include "app/session/session_stats.h"

namespace zentik {

// The row's cells, as a QStringList.
inline constexpr int cellsRole = Qt::UserRole + 1;
// Whether the row is the series still filling up.
inline constexpr int fillingRole = Qt::UserRole + 2;

// The time of day the shot was taken, where it was taken: "10:31:07".
QString clockText(const OffsetTime& time);

// {"12", "10:31:07", "3", "Top"}; the quarter is "Centre" for ring 0 and
// empty for rings without one. A missed shot: {"12", "Missed", "", ""}.
QStringList shotCells(const JournalEntry& shot, std::size_t number);
// "Shot 12, 10:31:07, ring 3, Top"; "Shot 12, missed"
QString shotSentence(const JournalEntry& shot, std::size_t number);

// {"3", "7/10", "34", "2"}
QStringList seriesCells(const SeriesTotals& series, std::size_t number, int size);
// "Series 3, 7 of 10 shots, ring total 34, 2 centre hits"
QString seriesSentence(const SeriesTotals& series, std::size_t number, int size);

class ShotListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // Whether `shots` continue the session shown so far (rows were inserted
  // at the top, or nothing changed) rather than replace it (a reset).
  bool setShots(const AppendLog<JournalEntry>& shots);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  AppendLog<JournalEntry> _shots;
};

class SeriesListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // `continues`: the same session as before, with as many shots or more.
  void setStats(const SessionStats& stats, bool continues);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  SessionStats _stats;
};

}  // namespace zentik
