// Reading a small regular file whole, on this platform's own file system
// (under Wine for the Windows code).

#include "platform/resources/regular_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/asset_folder.h"

namespace zentik {
namespace {

using Outcome = RegularFileRead::Outcome;
using testing::TempAssetFolder;

constexpr std::size_t limit = 64 * 1024;

#ifdef _WIN32
const std::filesystem::path aDevice = "NUL";
#else
const std::filesystem::path aDevice = "/dev/null";
#endif

TEST(RegularFile, ReadsWhatIsThereUpToTheLimitAndRefusesEverythingElse) {
  TempAssetFolder folder;
  const std::vector<std::uint8_t> atTheLimit(limit, 'x');
  folder.write("at-the-limit", atTheLimit);
  folder.write("over-the-limit", std::vector<std::uint8_t>(limit + 1, 'x'));
  folder.write("empty", {});
  // The zero byte and the CR LF pair would not survive C-string handling or a text-mode read on
  // Windows, so the expected string below is built with an explicit length of 5.
  folder.write("small", {'{', '}', 0, '\r', '\n'});
  // Writing a file inside it is what makes "folder" exist as a folder for the refusal case below.
  folder.write("folder/inside", {'1'});

  const struct {
    const char* what;
    std::filesystem::path path;
    Outcome outcome;
    // Holds the expected bytes when the outcome is read and the expected reason otherwise; a
    // missing file is expected to give an empty reason.
    std::string bytesOrReason;
  } cases[] = {
      {"a small file, byte for byte", folder.path() / "small", Outcome::read, std::string("{}\0\r\n", 5)},
      {"an empty file", folder.path() / "empty", Outcome::read, ""},
      {"exactly the limit", folder.path() / "at-the-limit", Outcome::read, std::string(limit, 'x')},
      {"one byte over the limit", folder.path() / "over-the-limit", Outcome::refused, "it is larger than 64 KiB"},
      {"nothing there", folder.path() / "none", Outcome::missing, ""},
      {"no folder on the way", folder.path() / "none" / "settings.json", Outcome::missing, ""},
      {"a folder", folder.path() / "folder", Outcome::refused, "it is a folder"},
      {"a device", aDevice, Outcome::refused, "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RegularFileRead got = readRegularFile(c.path, limit);
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_EQ(c.outcome == Outcome::read ? got.bytes : got.reason, c.bytesOrReason);
    if (c.outcome != Outcome::read) {
      EXPECT_TRUE(got.bytes.empty());
    }
  }
}

// The text uses the largest unit that divides the count evenly, so nothing is rounded: 1 MiB +
// 1024 is 1049600 bytes, not a whole number of MiB but exactly 1025 KiB, while 1000 falls back to
// bytes. A count of 1 takes the singular.
TEST(RegularFile, LimitsReadAsAPersonWouldSayThem) {
  const std::pair<std::size_t, std::string> cases[] = {
      {std::size_t{1} << 20, "1 MiB"}, {std::size_t{3} << 20, "3 MiB"}, {64 * 1024, "64 KiB"},
      {(std::size_t{1} << 20) + 1024, "1025 KiB"}, {1000, "1000 bytes"}, {1, "1 byte"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(byteCountText(bytes), text) << bytes;
}

}  // namespace
}  // namespace zentik
