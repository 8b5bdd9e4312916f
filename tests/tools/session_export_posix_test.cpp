// The exported CSV read back by other programs: Python's csv module, and
// LibreOffice Calc in headless mode, which imports it as a spreadsheet and
// writes it out again. Both must give the rows the session holds.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include "app/session/journal_entry.h"
#include "app/session/session_csv.h"

namespace zentik {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs a program to its end (or kills it after `limit`), so that nothing it
// started outlives the test.
QByteArray output(const QString& program, const QStringList& args, int limitMs = 60000) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(10000)) return {};
  if (!p.waitForFinished(limitMs)) {
    p.kill();
    p.waitForFinished(5000);
    ADD_FAILURE() << program.toStdString() << " did not finish";
    return {};
  }
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput();
}

// The rows as Python's csv module reads the file.
Rows pythonRows(const QString& path) {
  const QByteArray json = output(
      "python3", {"-c",
                  "import csv, json, sys\n"
                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                  "    print(json.dumps(list(csv.reader(f))))\n",
                  path});
  Rows rows;
  for (const auto& row : QJsonDocument::fromJson(json).array()) {
    rows.emplace_back();
    for (const auto& cell : row.toArray()) rows.back().push_back(cell.toString().toStdString());
  }
  return rows;
}

JournalEntry shot(std::int64_t number, std::int64_t count, int raw, std::string serial, const char* time) {
  return {number, count, parseWallTime(time).value(), raw, std::move(serial)};
}

class SessionExport : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string csv = sessionCsv(shots, lane);
    QFile f(csvPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csv.data(), static_cast<qint64>(csv.size()));
  }

  // A session with the fields a spreadsheet is tempted to change: serials
  // with leading zeros, commas, quotes, line breaks, a formula, non-ASCII
  // letters; times in several offsets; the numbering started again; a
  // lane's and a shooter's name with the like.
  const LaneLabel lane{3, "Bahn 3, \"links\"", "-Zo\u00eb\nO'Neil"};
  const std::vector<JournalEntry> shots{
      shot(1, 7, 6, "0042", "2026-03-14T11:00:00.250+01:00"),
      shot(2, 8, 0, "0042", "2026-03-14T11:00:05.000+01:00"),
      shot(1, 9, 24, "A,B \"x\"", "2026-03-14T06:30:06.000-03:30"),
      shot(2, 10, 12, "=1+1", "2026-03-14T10:00:07.000+00:00"),
      shot(3, 11, 13, "Hüb №5", "2026-03-14T15:45:08.999+05:45"),
      shot(4, 4294967295, 1, "two\nlines", "2026-03-14T10:00:09.000+00:00"),
  };
  // Every row ends in the session's lane and shooter, the shooter's name
  // kept from being a formula.
  const std::vector<std::string> laneCells{"Bahn 3, \"links\"", "'-Zo\u00eb\nO'Neil"};
  const Rows expected = withLaneCells({
      {"Shot", "Number", "Counter", "Time", "Zone", "Ring", "Quarter", "Hub"},
      {"1", "1", "7", "2026-03-14T11:00:00.250+01:00", "6", "2", "left", "0042"},
      {"2", "2", "8", "2026-03-14T11:00:05.000+01:00", "0", "0", "", "0042"},
      {"3", "1", "9", "2026-03-14T06:30:06.000-03:30", "24", "15", "", "A,B \"x\""},
      {"4", "2", "10", "2026-03-14T10:00:07.000+00:00", "12", "3", "right", "'=1+1"},
      {"5", "3", "11", "2026-03-14T15:45:08.999+05:45", "13", "4", "", "Hüb №5"},
      {"6", "4", "4294967295", "2026-03-14T10:00:09.000+00:00", "1", "1", "top", "two\nlines"},
  });
  Rows withLaneCells(Rows rows) const {
    rows[0].insert(rows[0].end(), {"Lane", "Shooter"});
    for (std::size_t i = 1; i < rows.size(); ++i) rows[i].insert(rows[i].end(), laneCells.begin(), laneCells.end());
    return rows;
  }
  QTemporaryDir dir;
  QString csvPath = dir.filePath("session.csv");
};

TEST_F(SessionExport, PythonsCsvModuleReadsTheSessionsRows) { EXPECT_EQ(pythonRows(csvPath), expected); }

TEST_F(SessionExport, LibreOfficeImportsTheSameRows) {
  const QString soffice = QStandardPaths::findExecutable("soffice");
  if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed (scripts/setup.sh installs it)";
  // Import: comma, double quote, UTF-8 (76), from line 1, quoted fields as
  // text (what a user ticks to keep "0042"); export the same way. A profile
  // of its own, so that no running LibreOffice of the user's takes the job.
  const QString out = dir.filePath("out");
  output(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(), "--headless",
                   "--infilter=CSV:44,34,76,1,,0,true", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1",
                   "--outdir", out, csvPath},
         120000);
  EXPECT_EQ(pythonRows(out + "/session.csv"), expected);
}

}  // namespace
}  // namespace zentik
