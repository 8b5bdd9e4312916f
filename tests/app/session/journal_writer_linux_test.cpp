// The journal on a disk that is full or a folder that is read-only: real
// conditions, made with /dev/full, a file size limit and a folder's
// permissions.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "app/session/journal_reader.h"
#include "app/session/journal_writer.h"
#include "tests/app/session/read_only_folder.h"
#include "tests/app/session/temp_folder.h"

namespace zentik {
namespace {

JournalEntry shot(std::int64_t count) {
  return {count, count, parseWallTime("2026-03-14T11:00:00.250+01:00").value(), 5, "E1"};
}

// Files of this thread's process may not grow beyond `bytes` while it lives;
// a write that would is cut short, as on a disk that fills up part way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &_saved);
    _savedSignal = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a dead process
    rlimit limit = _saved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &_saved);
    std::signal(SIGXFSZ, _savedSignal);
  }

 private:
  rlimit _saved{};
  void (*_savedSignal)(int);
};

TEST(JournalWriterOnLinux, AFullDiskFailsTheAppendWithTheSystemsReason) {
  JournalWriter writer("/dev/full");
  WriteFailure error;
  EXPECT_FALSE(writer.append(shot(1), error));
  EXPECT_NE(error.reason.find("No space left on device"), std::string::npos) << error.reason;
  EXPECT_FALSE(writer.append(shot(2), error)) << "and again, without harm";
}

TEST(JournalWriterOnLinux, ALineTheDiskHadNoRoomForIsCutBackSoTheNextOneStandsAlone) {
  testing::TempFolder folder;
  const auto path = folder / "session-20260314T100000Z.journal";
  JournalWriter writer(path);
  WriteFailure error;
  ASSERT_TRUE(writer.append(shot(1), error)) << error.reason;
  const std::string afterOne = testing::fileText(path);
  {
    // Room for one line and half of the next.
    FileSizeLimit limit(afterOne.size() + afterOne.size() / 2);
    EXPECT_FALSE(writer.append(shot(2), error));
    EXPECT_FALSE(writer.append(shot(3), error));
  }
  EXPECT_EQ(testing::fileText(path), afterOne) << "no piece of the lines that did not fit";
  ASSERT_TRUE(writer.append(shot(4), error)) << error.reason;
  std::string readError;
  const auto read = readJournal(path, readError);
  ASSERT_TRUE(read) << readError;
  EXPECT_EQ(read->entries, (std::vector<JournalEntry>{shot(1), shot(4)}));
  EXPECT_TRUE(read->skippedLines.empty());
}

TEST(JournalWriterOnLinux, AReadOnlyFolderFailsTheAppendAndWritingResumesOnceItIsWritable) {
  testing::TempFolder folder;
  JournalWriter writer(folder / "session-20260314T100000Z.journal");
  WriteFailure error;
  {
    testing::ReadOnlyFolder readOnly(folder.path());
    EXPECT_FALSE(writer.append(shot(1), error));
    EXPECT_NE(error.reason.find("ermission"), std::string::npos) << error.reason;
  }
  EXPECT_TRUE(writer.append(shot(2), error)) << error.reason;
  EXPECT_EQ(testing::fileText(writer.path()), journalLine(shot(2)));
}

}  // namespace
}  // namespace zentik
