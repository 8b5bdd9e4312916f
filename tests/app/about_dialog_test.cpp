/*
 * Tests the about dialog and the licence page it opens, as real widgets driven by simulated clicks
 * and keys. The fixture supplies a themed parent widget and a freshly filled licence registry,
 * while the inherited clock decides when asynchronous steps go on. Most tests build the dialog
 * directly, some with a callback that records addresses in place of opening them. The last three
 * go through showScoreboardAbout(), which first reads the version and then shows the dialog, and
 * check that its future completes however the dialog or its screen goes away.
 */
#include "app/ui/about_dialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/startup_internal.h"
#include "app/ui/license_page.h"
#include "app/ui/theme.h"
#include "app/ui/ui_assets.h"
#include "core/brand/licenses.h"
#include "platform/resources/app_version.h"
#include "tests/support/qt_app.h"
#include "tests/support/qt_wait.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

// Coroutines as free functions: a coroutine lambda's captures die with the
// temporary closure while its frame lives on.
Future<void> readVersionInto(std::optional<std::string>* out) { *out = co_await readAppVersion(); }
// The flag is set once the awaited future completes, so a test can see whether the call is still
// pending. Both pointers are kept in the coroutine's frame, so the flag has to outlive it.
Future<void> showAboutThenMark(QWidget* screen, bool* finished) {
  co_await showScoreboardAbout(screen);
  *finished = true;
}

// The base for the tests here. The licence registry is one object for the whole process, so each
// test starts from an empty one, registers both sets of licences and leaves it empty again.
class AboutDialogTest : public testing::VirtualTimeTest {
 protected:
  // GoogleTest calls this once per suite. AboutDialogKeys inherits it and is a suite of its own,
  // so both calls can happen twice in one process.
  static void SetUpTestSuite() {
    testing::qtApp();
    loadUiAssets();
  }
  AboutDialogTest() {
    screen.resize(800, 600);
    installTheme(&screen, buildTheme(Brightness::light));
    // Without this reset the entries would pile up from test to test, and the count of exactly two
    // Saira Condensed licence texts would no longer hold.
    LicenseRegistry::instance() = LicenseRegistry();
    registerZentikLicenses();
    registerAppLicenses();
  }
  ~AboutDialogTest() override { LicenseRegistry::instance() = LicenseRegistry(); }

  // Writes a picture for a person to look at when the variable names a directory: "/tmp/shots" and
  // "about-light" give /tmp/shots/about-light.png. Otherwise it does nothing, and a failed save
  // does not fail the test.
  void save(QWidget* w, const char* name) {
    if (const char* dir = std::getenv("ZENTIK_TEST_PNG")) w->grab().save(QString("%1/%2.png").arg(dir, name));
  }

  // The parent of most dialogs here. Those are local to the test body and so are destroyed before
  // it; each takes itself off the parent's list of children, so none is deleted twice.
  QWidget screen;
};

TEST_F(AboutDialogTest, ItsLinesTopToBottom) {
  AboutDialog dialog("0.1.0+1", &screen);
  dialog.show();
  save(&dialog, "about-light");
  EXPECT_EQ(dialog.lines(),
            (QStringList{"Zentik Scoreboard", "Version 0.1.0+1",
                         "Shows the last shot of a Zentik Target Pad, received through a Zentik Hub on a USB cable.",
                         "zentik.com", "\u00A9 2026 Zentik. All rights reserved."}));
  EXPECT_EQ(dialog.viewLicensesButton()->text(), "View licenses");
  EXPECT_EQ(dialog.closeButton()->text(), "Close");
  EXPECT_LE(dialog.width(), 420 + 2 * 24 + 1);
  // The dialog sits on the scheme's high surface container colour.
  EXPECT_EQ(dialog.grab().toImage().pixelColor(3, 3).rgb(), buildTheme(Brightness::light).scheme.surfaceContainerHigh.rgb());

  // The dialog is already open, so this checks that it takes up a change of its parent's theme and
  // does not keep the colours it was built with.
  installTheme(&screen, buildTheme(Brightness::dark));
  save(&dialog, "about-dark");
  EXPECT_EQ(dialog.grab().toImage().pixelColor(3, 3).rgb(), buildTheme(Brightness::dark).scheme.surfaceContainerHigh.rgb());
}

TEST_F(AboutDialogTest, TheVersionIsTheProgramsOwn) {
  EXPECT_EQ(appVersionText(), "0.1.0+1");
  std::optional<std::string> read;
  readVersionInto(&read);
  EXPECT_FALSE(read.has_value());  // answered asynchronously
  // No time passes, but work that is waiting gets to run, which is enough for the version to
  // arrive.
  clock.advance(Duration(0));
  EXPECT_EQ(read, "0.1.0+1");
}

TEST_F(AboutDialogTest, TheLinkShowsTheHostAndOpensTheWholeAddress) {
  std::vector<QUrl> opened;
  // The callback takes the place of the desktop's way of opening a link, so the test sees the
  // addresses and no browser starts.
  AboutDialog dialog("0.1.0+1", &screen, [&](const QUrl& url) { opened.push_back(url); });
  dialog.show();
  WebsiteLink* link = dialog.websiteLink();
  EXPECT_EQ(link->text(), zentikWebsite().host());
  EXPECT_FALSE(link->text().contains("https"));
  EXPECT_FALSE(link->text().contains('/'));
  QTest::mouseClick(link, Qt::LeftButton);
  link->setFocus();
  QTest::keyClick(link, Qt::Key_Return);
  // One address from the click and one from the key. It is an ASSERT because the next line reads
  // the first element.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], zentikWebsite());
  EXPECT_EQ(zentikWebsite().scheme(), "https");
  EXPECT_TRUE(dialog.isVisible());  // the dialog stays open
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(link);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), zentikWebsite().host());
}

// The program's own way of opening the link, as the Linux program has it.
// The offscreen platform of the tests has no desktop to open it with and
// refuses it, as a desktop without a browser would, and opens no browser.
TEST_F(AboutDialogTest, ALinkTheDesktopRefusesLeavesTheDialogAsItWasAndOneLine) {
  if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
    GTEST_SKIP() << "would open a real browser on " << QGuiApplication::platformName().toStdString();
  }
  AboutDialog dialog("0.1.0+1", &screen);
  dialog.show();
  // Taken after show(), so the dialog itself is in the list and any difference later is a new
  // window.
  const QWidgetList before = QApplication::topLevelWidgets();
  ::testing::internal::CaptureStderr();
  QTest::mouseClick(dialog.websiteLink(), Qt::LeftButton);
  // Runs what the click may have posted while standard error is still being captured, so a line
  // written late counts too.
  clock.flush();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("zentik: https://zentik.com/ was not opened: the desktop did not take it\n"), std::string::npos)
      << err;
  // The first and the last match are the same, so there is exactly one such line. The address in
  // it does not match, as "zentik" is followed there by a dot and not a colon.
  EXPECT_EQ(err.find("zentik:"), err.rfind("zentik:")) << err;
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(QApplication::topLevelWidgets(), before) << "no message box or other window";
}

// Keys go in through the dialog's window, as the window system delivers
// them, so they reach whichever widget has the focus.
class AboutDialogKeys : public AboutDialogTest {
 protected:
  // A freshly opened dialog, active as one just opened by the user.
  std::unique_ptr<AboutDialog> open() {
    auto dialog =
        std::make_unique<AboutDialog>("0.1.0+1", &screen, [this](const QUrl& url) { opened.push_back(url); });
    dialog->show();
    // Qt gives the focus to a widget only in an active window, and activation arrives as an event.
    // Without this wait the focus checks could run too early.
    EXPECT_TRUE(testing::processUntil([&] { return dialog->isActiveWindow(); }));
    return dialog;
  }
  // The window handle exists once the dialog has been shown, so the dialog has to come from open()
  // first.
  static void press(AboutDialog& dialog, Qt::Key key) { QTest::keyClick(dialog.windowHandle(), key); }

  std::vector<QUrl> opened;
};

TEST_F(AboutDialogKeys, CloseHasTheFirstFocusSoEnterClosesWithoutOpeningTheWebsite) {
  // Return and the keypad's Enter are different keys to Qt. Each gets a fresh dialog, since the
  // key closes it.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    auto dialog = open();
    EXPECT_EQ(QApplication::focusWidget(), dialog->closeButton());
    press(*dialog, key);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(opened.empty());
  }
}

TEST_F(AboutDialogKeys, TabReachesTheLinkWhichOpensTheWebsiteWithEnterOrSpace) {
  auto dialog = open();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    // Each round starts with nothing recorded and the focus back on Close, so the comparison below
    // sees just this key's address.
    opened.clear();
    dialog->closeButton()->setFocus();
    press(*dialog, Qt::Key_Tab);  // from the last stop round to the first
    ASSERT_EQ(QApplication::focusWidget(), dialog->websiteLink());
    press(*dialog, key);
    EXPECT_EQ(opened, std::vector<QUrl>{zentikWebsite()});
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
  }
  // The last round left the focus on the link, the first stop, so going backwards wraps round to
  // Close.
  press(*dialog, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->closeButton());
}

TEST_F(AboutDialogTest, ViewLicensesListsTheFontsAndIconsWithTheirTexts) {
  AboutDialog dialog("0.1.0+1", &screen);
  dialog.show();
  // The click returns while the page is still open, so the page must not be run with a blocking
  // exec(); the test would hang here.
  QTest::mouseClick(dialog.viewLicensesButton(), Qt::LeftButton);
  LicensePage* page = dialog.findChild<LicensePage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  save(page, "licenses");
  // The two registrations of Saira Condensed share one row, with both texts under it. The order
  // matters too: showPackage() below takes the index in this list, 1 for Saira Condensed and 2 for
  // the icons.
  EXPECT_EQ(page->packages(), (QStringList{"Inter (font)", "Saira Condensed (font)", "Material Icons (icons)"}));
  // Saira Condensed is registered by the core library and by the program.
  const QString saira = page->licenseText("Saira Condensed (font)");
  EXPECT_EQ(saira.count("SIL OPEN FONT LICENSE"), 2) << saira.left(200).toStdString();
  EXPECT_TRUE(page->shownText().contains("Inter (font)"));
  page->showPackage(1);
  EXPECT_TRUE(page->shownText().contains("SIL OPEN FONT LICENSE"));
  // The icons' licence is the Apache License 2.0, as their npm package ships it.
  page->showPackage(2);
  const QString icons = page->shownText();
  EXPECT_TRUE(icons.contains("Material Icons (icons)"));
  EXPECT_TRUE(icons.contains("Apache License")) << icons.left(200).toStdString();
  EXPECT_TRUE(icons.contains("Version 2.0, January 2004"));
  EXPECT_TRUE(icons.contains("END OF TERMS AND CONDITIONS"));

  // The list as assistive technology reads it.
  auto* list = page->findChild<QListWidget*>();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(a, nullptr);
  QStringList names;
  // A std::function, so that the lambda can call itself. It collects names at every depth, because
  // the rows need not be direct children of the list's interface, and it skips children for which
  // Qt returns null.
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (!child) continue;
      names << child->text(QAccessible::Name);
      walk(child);
    }
  };
  walk(a);
  EXPECT_TRUE(names.contains("Inter (font)")) << names.join(" | ").toStdString();
  EXPECT_TRUE(names.contains("Saira Condensed (font)"));
  EXPECT_TRUE(names.contains("Material Icons (icons)"));

  // Closing the page returns to the dialog.
  page->accept();
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(AboutDialogTest, AnUnreadableLicenceLeavesTheRestOfThePage) {
  // A registry of the test's own, handed to the page in place of the shared one. Its second source
  // throws when the page reads it, and the entry from the first has to survive that.
  LicenseRegistry registry;
  registry.addLicense([](const LicenseSink& sink) { sink(LicenseEntry{{"Inter (font)"}, {"text"}}); });
  registry.addLicense([](const LicenseSink&) { throw AssetError("assets/fonts/x.txt", "no such file"); });
  LicensePage page("Zentik Scoreboard", "0.1.0+1", &screen, registry);
  EXPECT_EQ(page.packages(), QStringList{"Inter (font)"});
  EXPECT_EQ(page.licenseText("Inter (font)"), "text");
}

// Both pages take their colours from the theme in force and follow a change:
// the name and the maker's text in the foreground colour, the version and
// the notes in the muted one; the licence page's list and text on the
// surface colour.
TEST_F(AboutDialogTest, BothPagesFollowTheTheme) {
  LicenseRegistry broken;
  // The failing source is there to make the page show its notice about unreadable licences, whose
  // colour is checked below.
  broken.addLicense([](const LicenseSink&) { throw AssetError("assets/fonts/x.txt", "no such file"); });
  AboutDialog about("0.1.0+1", &screen);
  LicensePage page("Zentik Scoreboard", "0.1.0+1", &screen, broken);
  // Finds a label by the start of its text. If there is none, the test fails and the result is 0,
  // which equals no theme colour, since rgb() sets the alpha to 255.
  const auto textColour = [](const QWidget& dialog, const QString& text) {
    for (const QLabel* l : dialog.findChildren<QLabel*>())
      if (l->text().startsWith(text)) return l->palette().color(QPalette::WindowText).rgb();
    ADD_FAILURE() << "no label " << text.toStdString();
    return QRgb{};
  };
  // The fixture starts out light, so each of the three steps is a real change, and the last one
  // shows that a theme can come back.
  for (const Brightness brightness : {Brightness::dark, Brightness::light, Brightness::dark}) {
    const ScoreboardTheme theme = buildTheme(brightness);
    installTheme(&screen, theme);
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    const QRgb strong = theme.colors->foreground.rgb(), muted = theme.colors->muted.rgb();
    for (const QWidget* dialog : {static_cast<QWidget*>(&about), static_cast<QWidget*>(&page)}) {
      EXPECT_EQ(dialog->palette().color(QPalette::Window).rgb(), theme.scheme.surfaceContainerHigh.rgb());
      EXPECT_EQ(textColour(*dialog, "Zentik Scoreboard"), strong);
    }
    EXPECT_EQ(textColour(about, "Version 0.1.0+1"), muted);
    EXPECT_EQ(textColour(about, "Shows the last shot"), strong);
    EXPECT_EQ(textColour(about, "\u00A9 2026"), muted);
    EXPECT_EQ(textColour(page, "0.1.0+1"), muted);
    EXPECT_EQ(textColour(page, "Some licenses could not be read"), muted);
    EXPECT_EQ(page.palette().color(QPalette::Base).rgb(), theme.scheme.surface.rgb());
  }
}

TEST_F(AboutDialogTest, ShowAboutOpensTheDialogAndCompletesWhenItCloses) {
  bool finished = false;
  // The future is dropped and the coroutine runs on by itself. The advance below lets the version
  // arrive and the dialog open.
  showAboutThenMark(&screen, &finished);
  clock.advance(Duration(0));
  AboutDialog* dialog = screen.findChild<AboutDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->lines()[1], "Version 0.1.0+1");
  EXPECT_FALSE(finished);
  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
  clock.advance(Duration(0));
  EXPECT_TRUE(finished);
}

TEST_F(AboutDialogTest, ShowAboutCompletesWhenTheDialogGoesWithItsScreen) {
  // A screen of the test's own, because the fixture's has to last until the test is over.
  auto other = std::make_unique<QWidget>();
  installTheme(other.get(), buildTheme(Brightness::dark));
  bool finished = false;
  showAboutThenMark(other.get(), &finished);
  clock.advance(Duration(0));
  ASSERT_NE(other->findChild<AboutDialog*>(), nullptr);
  other.reset();  // the dialog is destroyed with it, never finished
  clock.advance(Duration(0));
  EXPECT_TRUE(finished);
}

TEST_F(AboutDialogTest, NoDialogWhenTheScreenWentWhileTheVersionWasRead) {
  auto gone = std::make_unique<QWidget>();
  installTheme(gone.get(), buildTheme(Brightness::light));
  bool finished = false;
  showAboutThenMark(gone.get(), &finished);
  // The clock has not moved since the call, so the version is still on its way and the coroutine
  // resumes with its screen gone. It has to finish without touching that widget.
  gone.reset();
  clock.advance(Duration(0));
  EXPECT_TRUE(finished);
  // With no parent left to search, a stray dialog could only be found among the top-level windows.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<AboutDialog*>(w), nullptr);
}

}  // namespace
}  // namespace zentik
