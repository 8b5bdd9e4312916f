/*
 * Formats journal entries and series totals as column texts and spoken sentences, and serves them
 * through two list models. Each model holds one value, the shot log or the statistics; its setter
 * compares the incoming value with the held one and announces either inserted rows or a reset.
 * Views then ask data(), which turns the row back into a number counted from the oldest and has
 * the free functions build the text afresh on each request. Because rowCount() and data() read the
 * held value directly, it is replaced only between the matching begin and end calls, unless the
 * row count stays the same.
 */
#include "app/ui/widgets/session_list_models.h"

#include <chrono>

#include "app/ui/widgets/score_readout.h"

namespace zentik {

namespace {

QString twoDigits(long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString plural(int n, const char* one, const char* many) {
  return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

}  // namespace

QString clockText(const OffsetTime& time) {
  using namespace std::chrono;
  // The offset is added before the day is cut off, so the clock wraps at local midnight: 23:30:00
  // UTC at +2 h reads 01:30:00. Flooring keeps the remainder from 0 up to 24 h, even for times
  // before the epoch.
  const auto local = floor<seconds>(time.time) + time.utcOffset;
  const hh_mm_ss<seconds> clock(local - floor<days>(local));
  return twoDigits(clock.hours().count()) + QLatin1Char(':') + twoDigits(clock.minutes().count()) +
         QLatin1Char(':') + twoDigits(clock.seconds().count());
}

QStringList shotCells(const JournalEntry& shot, std::size_t number) {
  if (shot.missed) return {QString::number(number), QStringLiteral("Missed"), QString(), QString()};
  return {QString::number(number), clockText(shot.time), QString::number(shot.ring()),
          quarterText(shot.zone()).value_or(QString())};
}

QString shotSentence(const JournalEntry& shot, std::size_t number) {
  if (shot.missed) return QStringLiteral("Shot %1, missed").arg(number);
  QString s = QStringLiteral("Shot %1, %2, ring %3").arg(number).arg(clockText(shot.time)).arg(shot.ring());
  if (const auto quarter = quarterText(shot.zone())) s += QStringLiteral(", ") + *quarter;
  return s;
}

QStringList seriesCells(const SeriesTotals& series, std::size_t number, int size) {
  return {QString::number(number), QStringLiteral("%1/%2").arg(series.shots).arg(size),
          QString::number(series.ringTotal), QString::number(series.centreHits)};
}

QString seriesSentence(const SeriesTotals& series, std::size_t number, int size) {
  // A full series drops the "of": 7 shots of 10 read "7 of 10 shots", 10 read "10 shots".
  const QString shots = series.shots < size ? QStringLiteral("%1 of %2 shots").arg(series.shots).arg(size)
                                            : plural(series.shots, "shot", "shots");
  return QStringLiteral("Series %1, %2, ring total %3, %4")
      .arg(number)
      .arg(shots)
      .arg(series.ringTotal)
      .arg(plural(series.centreHits, "centre hit", "centre hits"));
}

// --- shots ----------------------------------------------------------------------

bool ShotListModel::setShots(const AppendLog<JournalEntry>& shots) {
  const std::size_t had = _shots.size();
  // The same session grown by the newest shots: the same first and last
  // shot where the old list ended.
  const bool grown = shots.size() >= had && (had == 0 || (shots[0] == _shots[0] && shots[had - 1] == _shots.back()));
  // Comparing two entries keeps this independent of the session's length. The test for had == 0
  // comes first because an empty log has no first shot and had - 1 would wrap around.
  if (!grown) {
    beginResetModel();
    _shots = shots;
    endResetModel();
    return false;
  }
  if (shots.size() > had) {
    // Both bounds are inclusive: growing from 5 to 7 shots inserts rows 0 and 1.
    beginInsertRows({}, 0, static_cast<int>(shots.size() - had) - 1);
    _shots = shots;
    endInsertRows();
  }
  return true;
}

int ShotListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_shots.size());
}

QVariant ShotListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // Row 0 is the newest: of 7 shots it is number 7, stored at index 6.
  const std::size_t number = _shots.size() - static_cast<std::size_t>(index.row());
  const JournalEntry& shot = _shots[number - 1];
  switch (role) {
    case cellsRole:
      return shotCells(shot, number);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return shotSentence(shot, number);
    default:
      return {};
  }
}

// --- series ---------------------------------------------------------------------

void SeriesListModel::setStats(const SessionStats& stats, bool continues) {
  const int had = rowCount();
  const int has = static_cast<int>(stats.seriesCount());
  // The same session cut the same way, with more shots: the series so far
  // are as they were but the last, which may have filled up; new ones come
  // on top.
  if (!continues || stats.seriesSize() != _stats.seriesSize() || has < had) {
    beginResetModel();
    _stats = stats;
    endResetModel();
    return;
  }
  if (has > had) {
    beginInsertRows({}, 0, has - had - 1);
    _stats = stats;
    endInsertRows();
  } else {
    _stats = stats;
  }
  // The series that was newest has moved down by the rows inserted: from 2 series to 3 it goes
  // from row 0 to row 1. It is announced even if no row was added, as its totals may have grown.
  if (had > 0) emit dataChanged(index(has - had), index(has - had));
}

int SeriesListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_stats.seriesCount());
}

QVariant SeriesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const std::size_t number = _stats.seriesCount() - static_cast<std::size_t>(index.row());
  const SeriesTotals series = _stats.series(number - 1);
  switch (role) {
    case cellsRole:
      return seriesCells(series, number, _stats.seriesSize());
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return seriesSentence(series, number, _stats.seriesSize());
    case fillingRole:
      return series.shots < _stats.seriesSize();
    default:
      return {};
  }
}

}  // namespace zentik
