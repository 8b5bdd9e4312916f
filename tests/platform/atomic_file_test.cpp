// Replacing a file whole, on this platform's own file system (under Wine
// for the Windows code). The full disk itself is tested on a real small
// filesystem in tests/app/scoreboard_screen_test.cpp.

#include "platform/resources/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tests/app/session/temp_folder.h"

namespace zentik {
namespace {

// Sorted because directory_iterator gives entries in no set order. Subfolders are listed by name
// too, but not entered.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, WritesOrReplacesTheWholeFileMakingItsFolderAndLeavesNothingBeside) {
  testing::TempFolder folder;
  const auto path = folder / "config/settings.json";
  EXPECT_EQ(replaceFile(path, "first"), std::nullopt);
  EXPECT_EQ(testing::fileText(path), "first");
  // The text goes from 5 bytes to 100000 and then to none, so leftovers of a longer old text would
  // show in the comparison.
  EXPECT_EQ(replaceFile(path, std::string(100000, 'x')), std::nullopt);
  EXPECT_EQ(testing::fileText(path), std::string(100000, 'x'));
  EXPECT_EQ(replaceFile(path, ""), std::nullopt);
  EXPECT_EQ(testing::fileText(path), "");
  // Comparing the whole listing, not just looking for the file, makes a leftover temporary file
  // fail the test.
  EXPECT_EQ(namesIn(folder / "config"), std::vector<std::string>{"settings.json"});
}

TEST(ReplaceFile, AFailureSaysWhyAndLeavesTheOldFileAsItWas) {
  testing::TempFolder folder;
  const auto path = folder / "export.csv";
  testing::writeFile(path, "old");
  std::filesystem::create_directory(folder / "taken.csv");  // a folder in the file's place
  const auto failure = replaceFile(folder / "taken.csv", "new");
  // Stops the test here when no failure came back, since the next lines dereference it.
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->reason.empty());
  EXPECT_FALSE(failure->diskFull);
  EXPECT_EQ(testing::fileText(path), "old");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"export.csv", "taken.csv"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.csv"));
}

#ifndef _WIN32
// Renaming a new file onto the link would turn the link into a plain file and leave "old" in
// own/settings.json, so both the link and its target are checked.
TEST(ReplaceFile, ASymbolicLinkIsWrittenThroughAndStays) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder / "own");
  testing::writeFile(folder / "own/settings.json", "old");
  std::filesystem::create_symlink(folder / "own/settings.json", folder / "settings.json");
  EXPECT_EQ(replaceFile(folder / "settings.json", "new"), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "settings.json"));
  EXPECT_EQ(testing::fileText(folder / "own/settings.json"), "new");
}
#endif

}  // namespace
}  // namespace zentik
