/*
 * Writes files into a temporary folder, opens a bundle on it and checks what comes back: the exact
 * bytes for a name below the root, an AssetError carrying the requested name for a refused one.
 * The last test goes through defaultAssetBundle instead, steered by the ZENTIK_DATA_DIR
 * environment variable. That variable is state of the whole process, so the test withdraws it
 * again before checking the fallback root.
 */
#include "platform/resources/asset_bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/asset_folder.h"

namespace zentik {
namespace {

using testing::TempAssetFolder;
using Bytes = std::vector<std::uint8_t>;

// Points the default bundle at a folder; an empty value withdraws it.
void setDataDir(const std::string& dir) {
#ifdef _WIN32
  // An empty value makes _putenv_s remove the variable, whereas setenv would keep it as an empty
  // one, hence the unsetenv below.
  _putenv_s("ZENTIK_DATA_DIR", dir.c_str());
#else
  if (dir.empty()) {
    unsetenv("ZENTIK_DATA_DIR");
  } else {
    setenv("ZENTIK_DATA_DIR", dir.c_str(), 1);
  }
#endif
}

TEST(AssetBundle, ReadsAFileBelowItsRootByteForByte) {
  TempAssetFolder folder;
  // A read in text mode or through a C string would cut at the zeros, translate the CR LF pair or
  // stop at 0x1A.
  const Bytes content = {'R', 'I', 'F', 'F', 0, 0xFF, '\r', '\n', 0x1A, 0};
  folder.write("assets/sounds/centre.wav", content);
  folder.write("LICENSE-\xC3\xA9.txt", {0xC3, 0xA9, '\n'});
  AssetBundle bundle(folder.path());
  EXPECT_EQ(bundle.loadBytes("assets/sounds/centre.wav"), content);
  EXPECT_EQ(bundle.loadString("LICENSE-\xC3\xA9.txt"), "\xC3\xA9\n");
  folder.write("empty", {});
  EXPECT_TRUE(bundle.loadBytes("empty").empty());
}

TEST(AssetBundle, AMissingAssetOrAForbiddenNameIsAnErrorNamingTheAsset) {
  TempAssetFolder folder;
  folder.write("inside/secret", {'x'});
  // The root lies two levels down so that "../secret" and "assets/../../secret" name a file that
  // exists: they must fail as forbidden, not merely as missing.
  AssetBundle bundle(folder.path() / "inside" / "root");
  folder.write("inside/root/assets/present", {'y'});
  const std::vector<std::string> refused = {
      "assets/missing.wav",  // missing
      "assets",              // a folder
      "",
      "../secret",
      "assets/../../secret",
      "assets\\..\\..\\secret",
      "..",
      "/etc/passwd",
      "\\etc\\passwd",
      "C:/Windows/win.ini",
      std::string("assets/present\0.txt", 19),
  };
  for (const std::string& name : refused) {
    try {
      bundle.loadBytes(name);
      ADD_FAILURE() << "read \"" << name << "\"";
    } catch (const AssetError& e) {
      EXPECT_EQ(e.name(), name);
      // what() ends at the first zero byte, so only the part of the name before it can be looked
      // for.
      EXPECT_NE(std::string(e.what()).find(name.substr(0, name.find('\0'))), std::string::npos) << e.what();
    }
  }
  // Dots inside a name are nothing special.
  folder.write("inside/root/a..b/..c", {'z'});
  EXPECT_EQ(bundle.loadString("a..b/..c"), "z");
}

TEST(AssetBundle, TheDefaultBundleCanBePointedAtAFolder) {
  TempAssetFolder folder;
  folder.write("assets/sounds/centre.wav", {1, 2, 3});
  setDataDir(folder.path().string());
  EXPECT_EQ(defaultAssetBundle().loadBytes("assets/sounds/centre.wav"), (Bytes{1, 2, 3}));
  setDataDir("");
  EXPECT_EQ(defaultAssetBundle().root().parent_path().filename(), "data");
  EXPECT_EQ(defaultAssetBundle().root().filename(), "app_assets");
}

}  // namespace
}  // namespace zentik
