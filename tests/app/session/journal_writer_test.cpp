// Writing the journal: a whole line per write, a file that always reads back
// as the shots written, and failures that leave the writer usable.

#include <gtest/gtest.h>

#include "app/session/journal_reader.h"
#include "app/session/journal_writer.h"
#include "tests/app/session/temp_folder.h"

namespace zentik {
namespace {

// The counter also serves as the number, and time and serial are fixed. Two calls with the same
// arguments thus give the same line, which lets tests compare whole files with
// journalLine(shot(n)).
JournalEntry shot(std::int64_t count, int raw = 5) {
  return {count, count, parseWallTime("2026-03-14T11:00:00.250+01:00").value(), raw, "E1"};
}

// Reads the file afresh through readJournal and returns the counters in file order. A file that
// cannot be read is reported as a failure and gives an empty list, with skipped left as it was.
std::vector<std::int64_t> countsIn(const std::filesystem::path& path, std::vector<std::size_t>* skipped = nullptr) {
  std::string error;
  const auto read = readJournal(path, error);
  EXPECT_TRUE(read) << error;
  std::vector<std::int64_t> counts;
  if (!read) return counts;
  for (const auto& e : read->entries) counts.push_back(e.count);
  if (skipped) *skipped = read->skippedLines;
  return counts;
}

TEST(JournalWriter, TheFirstShotMakesFolderAndFileAndEachShotIsThereWhenAppendReturns) {
  testing::TempFolder folder;
  const auto path = folder / "data/zentik-scoreboard/sessions/session-20260314T100000Z.journal";
  JournalWriter writer(path);
  // Making the writer must not touch the disk, so a run without shots leaves no empty journal or
  // folder behind.
  EXPECT_FALSE(std::filesystem::exists(path.parent_path())) << "nothing before the first shot";
  WriteFailure error;
  for (std::int64_t count = 1; count <= 3; ++count) {
    ASSERT_TRUE(writer.append(shot(count), error)) << error.reason;
    // Read through another handle, as a new run would after a kill now.
    EXPECT_EQ(countsIn(path).size(), static_cast<std::size_t>(count));
  }
  // Comparing the bytes also shows that later appends neither rewrite earlier lines nor add
  // anything between them.
  EXPECT_EQ(testing::fileText(path), journalLine(shot(1)) + journalLine(shot(2)) + journalLine(shot(3)));
}

TEST(JournalWriter, AnExistingJournalIsContinuedAndALineCutByAKillIsLeftBehindOnItsOwn) {
  const struct {
    const char* what;
    std::string before;
    std::vector<std::int64_t> counts;
    std::vector<std::size_t> skipped;
  } cases[] = {
      {"whole lines", journalLine(shot(1)) + journalLine(shot(2)), {1, 2, 3}, {}},
      {"a cut last line", journalLine(shot(1)) + journalLine(shot(2)).substr(0, 25), {1, 3}, {2}},
      {"zeros of a power cut", journalLine(shot(1)) + std::string(64, '\0'), {1, 3}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder folder;
    const auto path = folder / "session-20260314T100000Z.journal";
    testing::writeFile(path, c.before);
    // A new writer on an existing file stands for the program starting again after the kill.
    JournalWriter writer(path);
    WriteFailure error;
    ASSERT_TRUE(writer.append(shot(3), error)) << error.reason;
    std::vector<std::size_t> skipped;
    EXPECT_EQ(countsIn(path, &skipped), c.counts);
    EXPECT_EQ(skipped, c.skipped);
  }
}

TEST(JournalWriter, AFolderThatCannotBeMadeFailsEachAppendAndTheWriterTriesAgain) {
  testing::TempFolder folder;
  // A plain file where a folder is needed makes creating the path fail for any user, root
  // included, without changing permissions.
  testing::writeFile(folder / "blocked", "a file where the folder should be");
  JournalWriter writer(folder / "blocked/sessions/session-20260314T100000Z.journal");
  WriteFailure error;
  EXPECT_FALSE(writer.append(shot(1), error));
  EXPECT_NE(error.reason.find("cannot make the folder"), std::string::npos) << error.reason;

  // Once the way is clear, the next shot goes in.
  std::filesystem::remove(folder / "blocked");
  // Clears the reason of the first failure, so that a message from the next append can only be its
  // own.
  error = {};
  EXPECT_TRUE(writer.append(shot(2), error)) << error.reason;
  // Only shot 2 is there: the append that failed is not kept and written later.
  EXPECT_EQ(countsIn(writer.path()), std::vector<std::int64_t>{2});
}

}  // namespace
}  // namespace zentik
