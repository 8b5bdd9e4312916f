// The simulator's --link is a symbolic link to its pseudo-terminal. When a
// second simulator has since taken the same link, the first one's exit must
// leave that link alone, or the scoreboard loses the Hub it was just given.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/zentik-hub/cli.h"

namespace zentik::hubtool {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(SimulatorLink, IsRemovedOnlyWhileItStillLeadsToTheSimulatorsOwnDevice) {
  QTemporaryDir dir;
  const std::string link = dir.filePath("hub").toStdString();
  ASSERT_EQ(::symlink("/dev/pts/newer", link.c_str()), 0);

  unlinkIfStillLeadsTo(link, "/dev/pts/older");
  EXPECT_TRUE(exists(link)) << "another simulator's link was removed";

  unlinkIfStillLeadsTo(link, "/dev/pts/newer");
  EXPECT_FALSE(exists(link));

  unlinkIfStillLeadsTo(link, "/dev/pts/newer");  // already gone: nothing to do
  EXPECT_FALSE(exists(link));
}

}  // namespace
}  // namespace zentik::hubtool
