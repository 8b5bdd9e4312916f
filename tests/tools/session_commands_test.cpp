// zentik-hub sessions and export, as a script would use them.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/session/journal_entry.h"
#include "app/session/session_csv.h"
#include "tests/app/session/temp_folder.h"
#include "tools/zentik-hub/cli.h"

namespace zentik::hubtool {
namespace {

// Runs the sessions and export commands in-process on journals written for each test, and compares
// what a script would see: the printed text, the exit status and stderr. The fixture fills a fresh
// folder with journals that have a missed shot, a renamed lane, a cut line and awkward names.
// Tests of accepted command lines go through run, which collects the output in a temporary file;
// refused ones call the command directly and catch its UsageError.
JournalEntry shot(std::int64_t count, int raw, const char* time) {
  return {count, count, parseWallTime(time).value(), raw, "E1"};
}

// What a command printed, and its exit status.
struct Printed {
  int status;
  std::string out;
};

// The commands write to a C stream, so a temporary file stands in for stdout and is read back once
// the command returns.
Printed run(int (*command)(Args, std::FILE*), std::vector<std::string> args) {
  std::FILE* out = std::tmpfile();
  const int status = command(Args(std::move(args)), out);
  // The same stream is now read, so it must go back to its start first; otherwise reading would
  // begin where the command stopped writing.
  std::rewind(out);
  std::string text;
  char buf[4096];
  // fread adds no terminating zero, so only the `n` bytes it reports are appended; 0 ends the
  // loop.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  std::fclose(out);
  return {status, text};
}

class SessionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three entries but two shots fired: the table must count 2, while the export keeps all three.
    // The missed line's checksum covers its text up to, but not including, the last tab.
    testing::writeFile(folder / "session-20260314T090000Z.journal",
                       laneLine({1, "Lane 1", "Anna"}) + journalLine(shot(1, 0, "2026-03-14T10:00:00.000+01:00")) +
                           // A missed shot, which is no shot fired.
                           "m1\t2\t7\t2026-03-14T10:20:00.500+01:00\tSIM1\t" +
                           journalChecksum("m1\t2\t7\t2026-03-14T10:20:00.500+01:00\tSIM1") + "\n" +
                           // The lane renamed: the latest name counts.
                           laneLine({1, "Bahn 1 \u00fc", "Anna"}) +
                           journalLine(shot(2, 5, "2026-03-14T10:20:00.500+01:00")));
    // Written before journals named their lane.
    testing::writeFile(folder / "session-20260314T120000Z.journal",
                       journalLine(shot(3, 13, "2026-03-14T13:00:00.000+01:00")) + "z1\t4\tcut by a kill");
    // Names that would break the table's line or its columns.
    testing::writeFile(folder / "session-20260314T130000Z.journal",
                       laneLine({2, "A\tB\nC", std::string(40, 'x')}) +
                           journalLine(shot(5, 1, "2026-03-14T14:00:00.000+01:00")));
    // Must appear neither in the table nor among the complaints on stderr, both of which are
    // compared whole.
    testing::writeFile(folder / "notes.txt", "not a journal");
  }
  testing::TempFolder folder;
};

TEST_F(SessionCommands, SessionsListsEachJournalOldestFirstWithItsShotsLaneAndShooter) {
  ::testing::internal::CaptureStderr();
  const Printed p = run(runSessions, {"--folder", folder.path().string()});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.status, exitOk);
  const std::string dir = folder.path().string();
  // The 40-letter name is cut to 32 letters and an ellipsis. These 33 characters set the width of
  // the shooter column.
  const std::string cut = std::string(32, 'x') + "\u2026";
  // Columns are padded by characters, not bytes: "Bahn 1 ü" counts as 8 although its last letter
  // takes two bytes in UTF-8. The tab and the line break in the third lane's name each become a
  // question mark.
  EXPECT_EQ(p.out,
            "FIRST SHOT                     LAST SHOT                       SHOTS  "
            "LANE      SHOOTER                            JOURNAL\n"
            "2026-03-14T10:00:00.000+01:00  2026-03-14T10:20:00.500+01:00       2  "
            "Bahn 1 \u00fc  Anna                               " + dir + "/session-20260314T090000Z.journal\n" +
            "2026-03-14T13:00:00.000+01:00  2026-03-14T13:00:00.000+01:00       1  "
            "-         -                                  " + dir + "/session-20260314T120000Z.journal\n" +
            "2026-03-14T14:00:00.000+01:00  2026-03-14T14:00:00.000+01:00       1  "
            "A?B?C     " + cut + "  " + dir + "/session-20260314T130000Z.journal\n");
  // The 2 in brackets is the number of the damaged line: the cut entry follows one good shot,
  // which is still listed.
  EXPECT_EQ(said, "zentik-hub: session journal " + dir + "/session-20260314T120000Z.journal: skipped 1 damaged line (2)\n")
      << "damage goes to stderr, not into what scripts read";

  // A folder that does not exist gives a plain message on the normal output, not an empty table.
  EXPECT_EQ(run(runSessions, {"--folder", (folder / "none").string()}).out,
            "no sessions in " + (folder / "none").string() + "\n");
}

TEST_F(SessionCommands, ExportPrintsTheJournalAsCsvWithTheSessionsLatestLabel) {
  const Printed p = run(runExport, {(folder / "session-20260314T090000Z.journal").string()});
  EXPECT_EQ(p.status, exitOk);
  // The missed line's fields read back: number 2, counter 7, no zone, so raw stays 0.
  const JournalEntry missed{2, 7, parseWallTime("2026-03-14T10:20:00.500+01:00").value(), 0, "SIM1", true};
  // The expected text comes from sessionCsv itself, so this checks which entries and label the
  // command hands over, not the CSV format.
  EXPECT_EQ(p.out, sessionCsv(std::vector{shot(1, 0, "2026-03-14T10:00:00.000+01:00"), missed,
                                          shot(2, 5, "2026-03-14T10:20:00.500+01:00")},
                              LaneLabel{1, "Bahn 1 \u00fc", "Anna"}));
  // Spelled out by hand, independent of sessionCsv: the renamed lane and the shooter close a row,
  // quoted, before CRLF.
  EXPECT_NE(p.out.find(",\"Bahn 1 \u00fc\",\"Anna\"\r\n"), std::string::npos) << p.out;

  ::testing::internal::CaptureStderr();
  const Printed missing = run(runExport, {(folder / "missing.journal").string()});
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot read"), std::string::npos);
  EXPECT_EQ(missing.status, exitFailure);
  // A script that redirects the output gets no half-written CSV from a failed export.
  EXPECT_EQ(missing.out, "");
}

TEST(SessionCommandLines, BadCommandLinesAreRefusedWithAClearReason) {
  const struct {
    int (*run)(Args, std::FILE*);
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {runSessions, {"--folder"}, "--folder needs a value"},
      {runSessions, {"--all"}, "unknown option '--all' for sessions"},
      {runExport, {}, "export needs a journal file"},
      {runExport, {"a.journal", "b.journal"}, "unknown argument 'b.journal'"},
  };
  for (const auto& c : cases) {
    try {
      // The commands should throw before they print, so plain stdout will do here. Returning at
      // all is the failure.
      c.run(Args(c.args), stdout);
      ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.args);
    } catch (const UsageError& e) {
      // Only part of the message is compared, so the wording around it may change.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zentik::hubtool
