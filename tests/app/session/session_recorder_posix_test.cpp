// A journal's place taken by something that is not a file must not hold
// the start of the program.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/session/session_recorder.h"
#include "tests/app/session/temp_folder.h"

namespace zentik {
namespace {

TEST(SessionRecorderOnPosix, APipeWithTheNewestJournalsNameIsReportedAndANewSessionBegins) {
  testing::TempFolder folder;
  const auto pipe = folder / "session-20260314T100000Z.journal";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::vector<std::string> reports;
  SessionRecorder r(folder.path(), 10, [&reports](const std::string& line) { reports.push_back(line); });
  r.resume(WallTime(std::chrono::sys_days{std::chrono::March / 14 / 2026}));  // returns: nothing waits for a writer
  EXPECT_TRUE(r.shots().empty());
  EXPECT_EQ(r.journalPath(), std::nullopt);
  EXPECT_EQ(reports,
            std::vector<std::string>{"cannot read the session journal " + pipe.string() + ": it is not a regular file"});
}

}  // namespace
}  // namespace zentik
