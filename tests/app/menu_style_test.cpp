// The bar's menus in the theme's colours, whatever style the platform and
// the application have. Here the platform's own style is Qt's "Windows", as
// in the Windows program (which ships no style plugin): a style made with no
// base takes that one, and the application's style does not change it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProxyStyle>

#include "tests/support/menu_look.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

class MenuStyleTest : public testing::WidgetTest {
 protected:
  static void SetUpTestSuite() {
    // Read once, as the application is made.
    qputenv("QT_STYLE_OVERRIDE", "Windows");
    WidgetTest::SetUpTestSuite();
  }
};

TEST_F(MenuStyleTest, TheSettingsMenuShowsTheThemesColoursWhateverTheApplicationsStyle) {
  ASSERT_EQ(QProxyStyle().baseStyle()->name(), "windows") << "the platform's style, for a style with no base";
  struct Case {
    Brightness theme;
    const char* appStyle;
  };
  for (const Case& c : {Case{Brightness::dark, "Fusion"}, Case{Brightness::dark, "Windows"},
                        Case{Brightness::light, "Fusion"}, Case{Brightness::light, "Windows"}}) {
    const QString name = QString("%1-%2").arg(c.theme == Brightness::dark ? "dark" : "light", c.appStyle);
    SCOPED_TRACE(name.toStdString());
    ASSERT_NE(QApplication::setStyle(c.appStyle), nullptr);
    testing::expectMenuInThemeColours(c.theme, name);
  }
}

}  // namespace
}  // namespace zentik
