// The session as CSV: the exact text a script or spreadsheet gets.

#include <gtest/gtest.h>

#include "app/session/session_csv.h"

namespace zentik {
namespace {

// The time is parsed here and written out again by sessionCsv, so the expected lines also check
// that each shot keeps its own offset.
JournalEntry shot(std::int64_t number, std::int64_t count, int raw, std::string serial, const char* time) {
  return {number, count, parseWallTime(time).value(), raw, std::move(serial)};
}

TEST(SessionCsv, AHeaderLineThenOneLineAShotWithCrLfEndings) {
  // Without any shots the header is still written, so a reader finds the columns even in an empty
  // session.
  EXPECT_EQ(sessionCsv({}), "Shot,Number,Counter,Time,Zone,Ring,Quarter,Hub,Lane,Shooter\r\n");
  const std::vector<JournalEntry> shots{
      shot(1, 7, 6, "0042", "2026-03-14T11:00:00.250+01:00"),
      shot(2, 8, 0, "0042", "2026-03-14T11:00:05.000+01:00"),
      shot(1, 9, 24, "0042", "2026-03-14T10:00:06.000+00:00"),  // numbered anew after Clear
  };
  EXPECT_EQ(sessionCsv(shots, LaneLabel{3, "Lane 3", "Anna"}),
            "Shot,Number,Counter,Time,Zone,Ring,Quarter,Hub,Lane,Shooter\r\n"
            "1,1,7,2026-03-14T11:00:00.250+01:00,6,2,left,\"0042\",\"Lane 3\",\"Anna\"\r\n"
            "2,2,8,2026-03-14T11:00:05.000+01:00,0,0,,\"0042\",\"Lane 3\",\"Anna\"\r\n"
            "3,1,9,2026-03-14T10:00:06.000+00:00,24,15,,\"0042\",\"Lane 3\",\"Anna\"\r\n");
  // Nobody named, and a journal that names no lane: empty fields.
  EXPECT_EQ(sessionCsv(std::span(shots).first(1), LaneLabel{3, "Lane 3", ""}),
            "Shot,Number,Counter,Time,Zone,Ring,Quarter,Hub,Lane,Shooter\r\n"
            "1,1,7,2026-03-14T11:00:00.250+01:00,6,2,left,\"0042\",\"Lane 3\",\"\"\r\n");
  // Without a label, lane and shooter are quoted empty fields, so each line keeps its ten columns.
  EXPECT_EQ(sessionCsv(std::span(shots).first(1)),
            "Shot,Number,Counter,Time,Zone,Ring,Quarter,Hub,Lane,Shooter\r\n"
            "1,1,7,2026-03-14T11:00:00.250+01:00,6,2,left,\"0042\",\"\",\"\"\r\n");
}

// The fields not of our making: the Hub's serial, the lane's name and the
// shooter's.
TEST(SessionCsv, TheHubSerialAndTheNamesAreQuotedWithTheirQuotesDoubledAndKeptFromBeingFormulas) {
  // The quotes around the field and the doubled quotes inside follow the usual CSV rule.
  // Spreadsheets may take a field as a formula when it begins with an equals sign, plus, minus, at
  // sign, tab or CR, so an apostrophe goes in front of these. Only the first character counts,
  // which is why X=1 stays as it is.
  const struct {
    std::string serial;
    const char* field;
  } cases[] = {
      {"", "\"\""},
      {"E1A2", "\"E1A2\""},
      {"A,B", "\"A,B\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"Hüb №5", "\"Hüb №5\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "\"'+1\""},
      {"-1", "\"'-1\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tX", "\"'\tX\""},
      {"\r=1+1", "\"'\r=1+1\""},
      {"X=1", "\"X=1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    // The same text is used as serial, lane and shooter, so all three columns have to follow the
    // same rule.
    const std::string csv = sessionCsv(std::vector{shot(1, 1, 0, c.serial, "2026-03-14T10:00:00.000+00:00")},
                                       LaneLabel{1, c.serial, c.serial});
    // The first CR LF is the header's end, even when a field holds one itself, and adding 2 steps
    // over it. The rest is compared whole, so a stray extra line would show.
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), std::string("1,1,1,2026-03-14T10:00:00.000+00:00,0,0,,") + c.field +
                                                     "," + c.field + "," + c.field + "\r\n");
  }
}

}  // namespace
}  // namespace zentik
