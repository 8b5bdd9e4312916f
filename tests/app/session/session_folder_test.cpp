// Where journals go: named by the UTC time of their first shot, listed in the
// order their sessions began.

#include <gtest/gtest.h>

#include "app/session/session_folder.h"
#include "tests/app/session/temp_folder.h"

namespace zentik {
namespace {

using namespace std::chrono;

const WallTime tenOClock = WallTime(sys_days{2026y / 3 / 14} + hours{10});

// Only file names are compared, in the order given, because the tests for listing care about order
// and not about the temporary folder.
std::vector<std::string> names(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

TEST(SessionFolder, ANewJournalIsNamedAfterItsFirstShotAndNeverTakesAnExistingName) {
  testing::TempFolder folder;
  // The name holds whole seconds, so the 999 milliseconds are dropped and the next two calls at
  // ten o'clock meet the same name.
  const auto first = newJournalPath(folder.path(), tenOClock + milliseconds{999});
  EXPECT_EQ(first, folder / "session-20260314T100000Z.journal");
  // A name counts as taken once a file has it, even an empty one. The numbering then goes on with
  // 2, as the plain name stands for the first.
  testing::writeFile(first, "");
  const auto second = newJournalPath(folder.path(), tenOClock);
  EXPECT_EQ(second, folder / "session-20260314T100000Z-2.journal");
  testing::writeFile(second, "");
  EXPECT_EQ(newJournalPath(folder.path(), tenOClock), folder / "session-20260314T100000Z-3.journal");
  // A folder that does not exist yet has no names taken, so the plain one is given.
  EXPECT_EQ(newJournalPath(folder / "not-made-yet", tenOClock), folder / "not-made-yet" / "session-20260314T100000Z.journal");
}

TEST(SessionFolder, JournalsAreListedOldestFirstAndOtherFilesAreLeftOut) {
  testing::TempFolder folder;
  // Written out of order on purpose. The suffixes -1 and -02 are refused because numbering starts
  // at 2 and has no leading zeros.
  for (const char* name : {"session-20260314T100000Z-10.journal", "session-20260314T100000Z.journal",
                           "session-20250101T000000Z.journal", "session-20260314T100000Z-2.journal",
                           "session-20260314T100001Z.journal", "session-20260314T100000Z-9.journal",
                           // not journals
                           "notes.txt", "session-20260314T100000Z.journal.tmp", "session-2026.journal",
                           "session-20260314T100000Z-1.journal", "session-20260314T100000Z-02.journal",
                           "session-20260314X100000Z.journal"}) {
    testing::writeFile(folder / name, "");
  }
  // Sorted by time, then by suffix as a number. Plain text order would put -10 before -2, and both
  // before the name without a suffix, since '-' sorts before '.'.
  EXPECT_EQ(names(journalsIn(folder.path())),
            (std::vector<std::string>{"session-20250101T000000Z.journal", "session-20260314T100000Z.journal",
                                      "session-20260314T100000Z-2.journal", "session-20260314T100000Z-9.journal",
                                      "session-20260314T100000Z-10.journal", "session-20260314T100001Z.journal"}));
  EXPECT_TRUE(journalsIn(folder / "missing").empty());
}

}  // namespace
}  // namespace zentik
