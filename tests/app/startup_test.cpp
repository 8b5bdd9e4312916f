#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/startup.h"
#include "platform/resources/asset_bundle.h"
#include "platform/resources/license_registry.h"
#include "tests/support/asset_folder.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

using testing::TempAssetFolder;

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// Every test starts the module as the program does, with a settings file in
// a folder of its own, and leaves the program's licence list as it found it.
class Startup : public testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    LicenseRegistry::instance() = LicenseRegistry();
    setenv("ZENTIK_DATA_DIR", assets.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZENTIK_DATA_DIR");
    LicenseRegistry::instance() = LicenseRegistry();
  }
  std::unique_ptr<ProviderContainer> start(const ModuleOptions& options = {}) {
    return startModule(options, settingsFolder.filePath("settings.json"));
  }
  TempAssetFolder assets;
  QTemporaryDir settingsFolder;
};

TEST_F(Startup, LicencesAreCollectedInOrderAndReadOnlyWhenCollected) {
  auto root = start();
  // Written after start-up: had anything been read at registration, it
  // would have failed.
  assets.write("packages/zentik_core/assets/fonts/LICENSE.txt", text("Inter licence\nline two\n"));
  assets.write("packages/zentik_core/assets/fonts/SairaCondensed-OFL.txt", text("Saira core\n"));
  assets.write("assets/fonts/SairaCondensed-OFL.txt", text("Saira app\n"));
  assets.write("assets/icons/material/LICENSE.txt", text("Apache icons\n"));

  const auto all = LicenseRegistry::instance().collectAll();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].packages, (std::vector<std::string>{"Inter (font)"}));
  EXPECT_EQ(all[0].paragraphs, (std::vector<std::string>{"Inter licence", "line two"}));
  EXPECT_EQ(all[1].packages, (std::vector<std::string>{"Saira Condensed (font)"}));
  EXPECT_EQ(all[1].paragraphs, (std::vector<std::string>{"Saira core"}));
  EXPECT_EQ(all[2].packages, (std::vector<std::string>{"Saira Condensed (font)"}));
  EXPECT_EQ(all[2].paragraphs, (std::vector<std::string>{"Saira app"}));
  EXPECT_EQ(all[3].packages, (std::vector<std::string>{"Material Icons (icons)"}));
  EXPECT_EQ(all[3].paragraphs, (std::vector<std::string>{"Apache icons"}));

  // Collection stops when the page stops listening, within each collector
  // and between them.
  for (int wanted : {1, 3}) {
    int seen = 0;
    LicenseRegistry::instance().collect([&](const LicenseEntry&) { return ++seen < wanted; });
    EXPECT_EQ(seen, wanted);
  }
}

TEST_F(Startup, ALicenceTextIsReadOnlyWhenItsEntryIsDue) {
  auto root = start();
  // Only the fonts' texts are there: the page gets them, and what it asks
  // for beyond them fails on the missing icons' text, naming it.
  assets.write("packages/zentik_core/assets/fonts/LICENSE.txt", text("Inter\n"));
  assets.write("packages/zentik_core/assets/fonts/SairaCondensed-OFL.txt", text("Saira core\n"));
  assets.write("assets/fonts/SairaCondensed-OFL.txt", text("Saira app\n"));

  std::vector<std::string> got;
  const auto upTo = [&](std::size_t wanted) {
    return [&got, wanted](const LicenseEntry& e) {
      got.push_back(e.packages.at(0));
      return got.size() < wanted;
    };
  };
  LicenseRegistry::instance().collect(upTo(3));
  EXPECT_EQ(got, (std::vector<std::string>{"Inter (font)", "Saira Condensed (font)", "Saira Condensed (font)"}));

  got.clear();
  try {
    LicenseRegistry::instance().collect(upTo(4));
    ADD_FAILURE() << "the missing icons' licence went unnoticed";
  } catch (const AssetError& e) {
    EXPECT_EQ(e.name(), "assets/icons/material/LICENSE.txt");
  }
  EXPECT_EQ(got.size(), 3u);
}

TEST_F(Startup, TheRootScopeHoldsTheStoreOpenedWithTheFourKeys) {
  {
    auto root = start();
    auto store = root->read(preferencesProvider);
    EXPECT_EQ(store->allowedKeys(), settingsKeys());
    root->readNotifier(settingsProvider)->setView(ScoreView::score);
    auto written = store->setBool("sound", false);
    clock.pumpUntil([&] { return written.isCompleted(); });
  }
  auto root = start();
  EXPECT_EQ(root->read(settingsProvider).view, ScoreView::score);
  EXPECT_FALSE(root->read(settingsProvider).soundOn);
}

// --hub-port puts the one port's search in place of the USB search.
TEST_F(Startup, TheHubPortOptionIsTheRootScopesSearch) {
  const std::string present = settingsFolder.path().toStdString();  // any path that is there
  auto root = start({.hubPorts = {present + "=SIM00001"}});
  auto found = root->read(discoverPortsProvider)(hubDeviceSpec);
  clock.pumpUntil([&] { return found.isCompleted(); });
  EXPECT_EQ(found.get(), (std::vector<DiscoveredPort>{{present, "SIM00001"}}));

  auto elsewhere = start({.hubPorts = {present + "/nothing here"}});
  auto none = elsewhere->read(discoverPortsProvider)(hubDeviceSpec);
  clock.pumpUntil([&] { return none.isCompleted(); });
  EXPECT_TRUE(none.get().empty());

  // Several Hubs: those that are there, in the order given.
  auto several = start({.hubPorts = {present + "=SIM2", present + "/nothing here=SIM3", present + "=SIM1"}});
  auto both = several->read(discoverPortsProvider)(hubDeviceSpec);
  clock.pumpUntil([&] { return both.isCompleted(); });
  EXPECT_EQ(both.get(), (std::vector<DiscoveredPort>{{present, "SIM2"}, {present, "SIM1"}}));
}

TEST(ModuleArguments, TheHubPortsInEitherFormAndNothingElse) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> hubPorts;
  } cases[] = {
      {{}, {}},
      {{"--hub-port", "/tmp/hub=SIM1"}, {"/tmp/hub=SIM1"}},
      {{"--hub-port=COM7"}, {"COM7"}},
      {{"--verbose", "--hub-port", "/tmp/a", "other"}, {"/tmp/a"}},
      {{"--hub-port"}, {}},   // no value follows
      {{"--hub-port="}, {}},  // an empty one
      {{"--hub-port", "a", "--hub-port=b", "--hub-port", "a"}, {"a", "b"}},  // each Hub once, in order
      {{"hub-port", "x"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseModuleArguments(c.arguments).hubPorts, c.hubPorts) << ::testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace zentik
