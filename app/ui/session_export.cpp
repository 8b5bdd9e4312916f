/*
 * Turns a session's shots into a CSV file where the user chooses, and the outcome into a notice.
 * The first shot's time supplies the suggested name, then a modal dialog holds the caller until it
 * closes. The CSV text is built only once a path is accepted, and the notice's flag is true for a
 * failure.
 */
#include "app/ui/session_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <chrono>

#include "app/session/session_csv.h"
#include "platform/resources/atomic_file.h"

namespace zentik {

QString sessionExportName(const OffsetTime& start) {
  using namespace std::chrono;
  // The offset goes in before the day is split off, so the date is local too: 23:30 UTC at +60
  // minutes gives 00:30 on the next day.
  const auto local = floor<minutes>(start.time) + start.utcOffset;
  const year_month_day day(floor<days>(local));
  const hh_mm_ss<minutes> clock(local - floor<days>(local));
  return QString::asprintf("session-%04d-%02u-%02u-%02ld-%02ld.csv", static_cast<int>(day.year()),
                           static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                           static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()));
}

std::optional<StatusNotice> exportSession(QWidget* parent, AppendLog<JournalEntry> shots,
                                          std::optional<LaneLabel> lane) {
  // The suggested name reads shots[0], so an empty session must leave here.
  if (shots.empty()) return std::nullopt;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  // The platform's save dialog where there is one, asked to add ".csv" to a
  // name given without it.
  QPointer<QFileDialog> dialog =
      new QFileDialog(parent, QStringLiteral("Export session"), QDir(folder).filePath(sessionExportName(shots[0].time)),
                      QStringLiteral("CSV files (*.csv)"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDefaultSuffix(QStringLiteral("csv"));
  // It runs its own event loop, in which the window (and the dialog with
  // it) may go.
  const bool accepted = dialog->exec() == QDialog::Accepted;
  // QPointer turns null if the dialog was destroyed during exec(), so this check must come before
  // selectedFiles().
  if (!dialog) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  delete dialog;
  if (!accepted || chosen.isEmpty()) return std::nullopt;
  const QString path = chosen.front();

  const std::string csv = sessionCsv(shots.items(), lane);
  const auto failure = replaceFile(QFileInfo(path).filesystemFilePath(), csv);
  const QString name = QFileInfo(path).fileName();
  if (!failure) return StatusNotice{QStringLiteral("Session exported to ") + name, false};
  const QString why = failure->diskFull ? QStringLiteral("the disk is full") : QString::fromStdString(failure->reason);
  // One arg() call fills both places, so a "%2" inside the chosen file name is not itself
  // replaced.
  return StatusNotice{QStringLiteral("Could not export to %1: %2").arg(name, why), true};
}

}  // namespace zentik
