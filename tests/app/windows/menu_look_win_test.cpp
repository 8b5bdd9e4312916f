// The bar's menus drawn by Qt for Windows, under Wine, in an application
// made as the engine makes it: plugins from the program's folder only, the
// FreeType font engine, Fusion as the application's style. The platform's
// own style is then Qt's "Windows", as for the users of the zip, which ships
// no style plugin.
// With ZENTIK_TEST_PNG naming a folder, the menus' pictures are saved there.

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QApplication>
#include <QDir>
#include <QProxyStyle>
#include <filesystem>
#include <string>

#include "app/ui/ui_assets.h"
#include "tests/support/menu_look.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

QString programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return QDir::fromNativeSeparators(QString::fromStdWString(std::filesystem::path(path).parent_path().wstring()));
}

class MenuLookWinTest : public testing::VirtualTimeTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 3;
    static char name[] = "menu_look_win_test", option[] = "-platform", platform[] = "windows:fontengine=freetype";
    static char* argv[] = {name, option, platform, nullptr};
    QCoreApplication::setLibraryPaths({programFolder()});
    new QApplication(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    loadUiAssets();
  }
};

TEST_F(MenuLookWinTest, TheSettingsMenuShowsTheThemesColours) {
  ASSERT_EQ(QProxyStyle().baseStyle()->name(), "windows") << "the platform's style, for a style with no base";
  testing::expectMenuInThemeColours(Brightness::dark, "dark-windows");
  testing::expectMenuInThemeColours(Brightness::light, "light-windows");
}

}  // namespace
}  // namespace zentik
