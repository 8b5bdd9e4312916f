/*
 * Drives a ScoreboardScreen as a user and a pad would and checks what it shows. Tests build a root
 * holding the app's state, put a screen on it in a real window, feed it pad frames or key and
 * mouse events, and move a test clock by hand so that timeouts, fades and retries happen on
 * demand. Results are read back as widget geometry, painter values, accessible texts, grabbed
 * pixels and files on disk. The fixtures build on one another, from the plain screen to full
 * screen, to a session with shots, to a session on a small disk that can be filled. Throughout,
 * the window has to go before the root its screen was built on.
 */
#include "app/ui/scoreboard_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <numeric>

#include "app/session/journal_reader.h"
#include "app/session/session_csv.h"
#include "app/session/session_notifier.h"
#include "app/ui/session_export.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/frame_tween.h"
#include "app/ui/widgets/score_readout.h"
#include "app/ui/widgets/session_panel.h"
#include "app/ui/widgets/target_view.h"
#include "app/ui/widgets/top_bar.h"
#include "platform/qt/file_preferences_store.h"
#include "tests/app/session/read_only_folder.h"
#include "tests/app/session/temp_folder.h"
#include "tests/support/accessible_text.h"
#include "tests/support/image_difference.h"
#include "tests/support/menu_picking.h"
#include "tests/support/scoreboard_root.h"
#ifdef __linux__
#include "tests/support/small_disk_linux.h"
#endif
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;
using testing::maxDifference;

// Gives the widget's box in the screen's coordinates, so boxes of widgets at different depths can
// be compared. The screen must be an ancestor of the widget, as mapTo() requires.
QRectF inScreen(const QWidget* w, const QWidget* screen) {
  return QRectF(w->mapTo(screen, QPoint(0, 0)), QSizeF(w->size()));
}

// The target's box: the view less the space its backdrop fades out in.
QRectF targetBoxInScreen(const TargetView* t, const QWidget* screen) {
  // The box is in the view's own coordinates, so its top left corner is mapped through the view;
  // the size needs no mapping.
  return QRectF(t->mapTo(screen, t->targetBox().topLeft()), QSizeF(t->targetBox().size()));
}

// Compares the four values one by one, so a failure names the edge or side that is off. One pixel
// of slack covers expected values such as 642.4 that a widget cannot take.
void expectRect(const QRectF& actual, const QRectF& expected) {
  // Widgets sit on whole pixels.
  EXPECT_NEAR(actual.left(), expected.left(), 1.0);
  EXPECT_NEAR(actual.top(), expected.top(), 1.0);
  EXPECT_NEAR(actual.width(), expected.width(), 1.0);
  EXPECT_NEAR(actual.height(), expected.height(), 1.0);
}

// Holds one screen in one window on one root. A test may call open() again in its body to start
// over with other stored preferences or another window size.
class ScreenTest : public testing::WidgetTest {
 protected:
  void SetUp() override { open(); }
  void TearDown() override {
    // The window, and the screen it owns, go first while the root is still there; the flush then
    // runs whatever their going left queued on the clock.
    window.reset();
    clock.flush();
  }

  // Starts a run on in-memory preferences. The old window goes before the new root is even built,
  // so two screens never exist at once here.
  void open(std::map<std::string, testing::MemoryPreferencesStore::Value> stored = {}, QSize size = {1200, 800}) {
    window.reset();
    openWith(std::make_unique<testing::ScoreboardRoot>(std::move(stored)), size);
  }
  void openWith(std::unique_ptr<testing::ScoreboardRoot> scope, QSize size = {1200, 800}) {
    // The old screen was built on the old root, so it has to be gone before the next line
    // replaces, and so destroys, that root.
    window.reset();
    root = std::move(scope);
    window = std::make_unique<QWidget>();
    installTheme(window.get(), buildTheme(Brightness::light));
    // The window owns the screen as its Qt parent, so this raw pointer is good for as long as the
    // window is; after window.reset() it must not be used.
    screen = new ScoreboardScreen(**root, window.get());
    window->resize(size);
    // The window has no layout, so the screen does not follow its size and is given its geometry
    // by hand.
    screen->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    QCoreApplication::processEvents();
  }

  // Sends the press straight to the focused widget, or to the screen when nothing has the focus.
  // From there Qt hands an unaccepted key up the parents. This skips the window system; tests that
  // need real Tab handling use QTest::keyClick on the window handle instead.
  void press(int key, bool autoRepeat = false) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : screen;
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &e);
    clock.flush();
  }
  bool fullScreenOn() { return (**root).read(fullScreenProvider); }

  void moveMouseOverBody() {
    // Through the window system, as a real pointer moves; each move goes
    // somewhere new.
    const QPoint to = screen->body()->mapTo(window.get(), screen->body()->rect().center()) + QPoint(++moves, 0);
    // The cursor itself is moved too, so that QCursor::pos() agrees with the position in the event
    // sent next.
    QCursor::setPos(window->mapToGlobal(to));
    QTest::mouseMove(window->windowHandle(), to);
    clock.flush();
  }

  std::unique_ptr<testing::ScoreboardRoot> root;
  std::unique_ptr<QWidget> window;
  ScoreboardScreen* screen = nullptr;
  // Goes up with each move and is never set back, so the pointer lands 1, 2, 3 and so on pixels
  // right of the body's centre and no two moves in a test end on the same point.
  int moves = 0;
};

// The cases fit the shorter side divided by 400 and held between 1 and 1.8: 600 / 400 = 1.5, 1000
// / 400 = 2.5 is cut to 1.8, and 300 / 400 = 0.75 is raised to 1. The view plays no part in it.
TEST(BodyLayout, ScaleFollowsTheShorterSideWithinOneToOnePointEight) {
  struct Case {
    QSizeF space;
    double scale;
  };
  for (const Case& c : {Case{{300, 900}, 1.0}, Case{{900, 300}, 1.0}, Case{{600, 800}, 1.5}, Case{{1000, 1200}, 1.8},
                        Case{{200, 200}, 1.0}}) {
    SCOPED_TRACE(c.space.width());
    EXPECT_DOUBLE_EQ(layoutBody(c.space, ScoreView::target).scale, c.scale);
    EXPECT_DOUBLE_EQ(layoutBody(c.space, ScoreView::score).scale, c.scale);
  }
}

TEST(BodyLayout, TheScoreLayoutGivesTheReadoutEverything) {
  const BodyLayout l = layoutBody({700, 500}, ScoreView::score);
  EXPECT_EQ(l.readout, QRectF(0, 0, 700, 500));
  EXPECT_FALSE(l.target.has_value());
}

// Pins the tie between the two orientations. In landscape the target is 0.55 × 500 = 275 wide, the
// gap of 16 puts the readout at 291, and 500 − 291 = 209 is left for it. As portrait the two would
// be stacked instead.
TEST(BodyLayout, ASquareSpaceIsLandscape) {
  const BodyLayout l = layoutBody({500, 500}, ScoreView::target);
  ASSERT_TRUE(l.target);
  EXPECT_EQ(*l.target, QRectF(0, 0, 275, 500));
  EXPECT_EQ(l.readout, QRectF(291, 0, 209, 500));
}

TEST(BodyLayout, AnOpenPanelGoesBesideTheReadoutWhileItKeepsItsWidthAndUnderItOtherwise) {
  struct Case {
    const char* what;
    QSizeF space;
    ScoreView view;
    // The target is compared for the target view alone; the score row leaves it empty.
    QRectF target, readout, panel;
  };
  // In the score row the panel takes 0.42 × 712 = 299.04 at the foot, and the readout keeps 712 −
  // 16 − 299.04 = 396.96. In the small landscape row the readout gets 0.4 × 512 = 204.8 of the
  // height and the panel the 291.2 left after the gap.
  const std::vector<Case> cases = {
      // 1168 x 712: the panel 0.36 × 1168 = 420.48 wide; the target half
      // the 731.52 left; the readout keeps 349.76 (190 × 1.78 = 338.2 needed).
      {"a wide body", {1168, 712}, ScoreView::target, {0, 0, 365.76, 712}, {381.76, 0, 349.76, 712},
       {747.52, 0, 420.48, 712}},
      // 768 x 512: beside a panel of 0.45 × 768 = 345.6, the readout would
      // keep 187.2 (243.2 needed): the panel goes under it, the target 0.45
      // × 768 wide.
      {"a small landscape body", {768, 512}, ScoreView::target, {0, 0, 345.6, 512}, {361.6, 0, 406.4, 204.8},
       {361.6, 220.8, 406.4, 291.2}},
      // 468 x 812: a column of the readout, the panel and the target
      // (0.36 × 812 = 292.32 high); the readout 36 % of the 487.68 between.
      {"a portrait body", {468, 812}, ScoreView::target, {0, 519.68, 468, 292.32}, {0, 0, 468, 175.5648},
       {0, 191.5648, 468, 312.1152}},
      {"the score layout", {1168, 712}, ScoreView::score, {}, {0, 0, 1168, 396.96}, {0, 412.96, 1168, 299.04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BodyLayout open = layoutBody(c.space, c.view, true);
    ASSERT_TRUE(open.panel);
    // Much tighter than expectRect(), since these are computed rectangles not yet rounded to
    // pixels. It is not exact because products such as 0.36 × 1168 have no exact binary value.
    auto near = [](const QRectF& a, const QRectF& b) {
      return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 &&
             std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
    };
    EXPECT_TRUE(near(*open.panel, c.panel)) << open.panel->x() << "," << open.panel->y() << " "
                                            << open.panel->width() << " x " << open.panel->height();
    EXPECT_TRUE(near(open.readout, c.readout)) << open.readout.x() << "," << open.readout.y() << " "
                                               << open.readout.width() << " x " << open.readout.height();
    if (c.view == ScoreView::target) {
      ASSERT_TRUE(open.target);
      EXPECT_TRUE(near(*open.target, c.target)) << open.target->x() << "," << open.target->y() << " "
                                                << open.target->width() << " x " << open.target->height();
    }
    // Opening the panel shrinks the readout's space, yet its scale has to come from the whole body
    // as before, or the digits would change size whenever the panel is opened or closed.
    EXPECT_DOUBLE_EQ(open.scale, layoutBody(c.space, c.view).scale) << "the readout's scale stays";
    // The panel has a scale of its own, which may be smaller than the readout's but never larger,
    // and never below 1.
    EXPECT_GE(open.panelScale, 1.0);
    EXPECT_LE(open.panelScale, open.scale);
  }
}

TEST_F(ScreenTest, AWideWindowPutsTheTargetLeftOfTheReadout) {
  // Body: 1200 − 2 × 16 wide, 800 − 72 − 16 high.
  const QRectF body(16, 72, 1168, 712);
  expectRect(inScreen(screen->body(), screen), body);
  // 0.55 × 1168 = 642.4 is less than the height of 712, so the width share decides. The readout
  // then starts at 16 + 642.4 + 16 = 674.4 and is 1168 − 642.4 − 16 = 509.6 wide.
  const double side = std::min(712.0, 0.55 * 1168);
  ASSERT_NE(screen->target(), nullptr);
  expectRect(targetBoxInScreen(screen->target(), screen), QRectF(16, 72, side, 712));
  expectRect(inScreen(screen->readout(), screen), QRectF(16 + side + 16, 72, 1168 - side - 16, 712));
}

TEST_F(ScreenTest, ATallWindowPutsTheReadoutAboveTheTarget) {
  open({}, {500, 900});
  const QRectF body(16, 72, 468, 812);
  expectRect(inScreen(screen->body(), screen), body);
  // Here the cap decides: 0.58 × 812 = 470.96 is more than the body's width of 468, so the target
  // is a square of 468. The readout above it is 812 − 468 − 16 = 328 high.
  const double side = std::min(468.0, 0.58 * 812);
  ASSERT_NE(screen->target(), nullptr);
  expectRect(inScreen(screen->readout(), screen), QRectF(16, 72, 468, 812 - side - 16));
  expectRect(targetBoxInScreen(screen->target(), screen), QRectF(16, 72 + 812 - side, 468, side));
}

TEST_F(ScreenTest, TheTargetsBackdropFadesOutAroundItsBoxInsteadOfStoppingAtIt) {
  // The blur beyond the target's box is the one the painter draws with
  // nothing in its way: in the left and bottom insets and the gap to the
  // readout, for both layouts and both themes.
  for (QSize size : {QSize(1200, 800), QSize(500, 900)}) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
      SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height()
                                        << (brightness == Brightness::light ? " light" : " dark"));
      open({}, size);
      // open() installs the light theme, so the wanted one is put in afterwards and given a round
      // of events to reach the widgets before the grab.
      installTheme(window.get(), buildTheme(brightness));
      QCoreApplication::processEvents();
      const TargetView* t = screen->target();
      ASSERT_NE(t, nullptr);
      const QImage shown = screen->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      const QRect box = targetBoxInScreen(t, screen).toRect();
      const ColorsRef colors = ScoreboardColors::of(t);
      // The reference picture: the plain background with the target painted at the same place, but
      // with no widget edge to cut off its blur. The screen's own pixels are compared with it.
      QImage free(shown.size(), QImage::Format_ARGB32_Premultiplied);
      free.fill(colors->background);
      {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&free);
        p.translate(box.topLeft());
        TargetPainter{colors, std::nullopt, 1.0, std::nullopt}.paint(p, QSizeF(box.size()));
      }
      const QRect body = inScreen(screen->body(), screen).toRect();
      // QRect::right() and bottom() give the last pixel inside, so a strip outside starts one
      // further on. These two are the left inset beside the body and the full-width inset below
      // it.
      std::vector<QRect> around{QRect(0, body.top(), box.left(), body.height()),
                                QRect(0, body.bottom() + 1, shown.width(), shown.height() - body.bottom() - 1)};
      // The third strip is the gap towards the readout: right of the target's box in landscape,
      // above it in portrait.
      if (size.width() > size.height()) {
        around.emplace_back(box.right() + 1, body.top(), ScoreboardScreen::gap, body.height());
      } else {
        around.emplace_back(body.left(), box.top() - ScoreboardScreen::gap, body.width(), ScoreboardScreen::gap);
      }
      int worst = 0;
      for (const QRect& r : around) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
          for (int x = r.left(); x <= r.right(); ++x) {
            const QColor a = shown.pixelColor(x, y), b = free.pixelColor(x, y);
            // Keeps the largest difference found in one colour channel over all the strips, so a
            // single wrong pixel is enough to fail.
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
          }
        }
      }
      EXPECT_LE(worst, 2);
      // Done for the light theme alone, as the shadow is measured by how much darker than the
      // background a pixel is.
      if (brightness == Brightness::light) {
        // Along the box's left edge, where the face does not reach it: the
        // shadow is there just outside, with no step from the last pixel
        // inside to the first outside.
        int darkest = 0, step = 0;
        const int light = colors->background.lightness();
        for (int y = box.top(); y <= box.bottom(); ++y) {
          const int inside = shown.pixelColor(box.left(), y).lightness();
          const int outside = shown.pixelColor(box.left() - 1, y).lightness();
          // A pixel more than 40 levels darker than the background is taken for the target's face,
          // which touches the edge in part of its height. Its hard edge there would count as a
          // step, so those rows are left out.
          if (inside < light - 40) continue;  // the face
          darkest = std::max(darkest, light - outside);
          step = std::max(step, std::abs(inside - outside));
        }
        // Without this the step check would prove nothing: with no shadow painted at all, inside
        // and outside would be equal and the step 0.
        EXPECT_GT(darkest, 4);
        EXPECT_LE(step, 2);
      }
    }
  }
}

TEST_F(ScreenTest, TheReadoutsScaleFollowsTheBodysShorterSide) {
  struct Case {
    QSize window;  // the body is 32 narrower and 88 lower
    double scale;
  };
  // The bodies are 300 high, 600 high and 1068 wide on their shorter sides, which gives 1.0, 600 /
  // 400 = 1.5, and 2.67 held to 1.8.
  for (const Case& c : {Case{{1200, 388}, 1.0}, Case{{1200, 688}, 1.5}, Case{{1100, 1200}, 1.8}}) {
    SCOPED_TRACE(c.scale);
    open({}, c.window);
    EXPECT_DOUBLE_EQ(screen->readout()->values().scale, c.scale);
  }
}

// Walks one shot through three states of the link: pad heard, pad silent, Hub gone. The shot stays
// in the state throughout; what changes is how the screen shows it.
TEST_F(ScreenTest, AKeptShotIsHiddenWhileNoHubIsConnectedAndDimmedWhileThePadIsSilent) {
  root->plugInHub();
  clock.advance(1s);
  root->send(5, 3);
  clock.advance(150ms);
  ASSERT_TRUE(screen->readout()->values().shot);
  EXPECT_EQ(screen->target()->framePainter().raw, 3);
  EXPECT_DOUBLE_EQ(screen->target()->framePainter().dim, 1.0);
  auto* status = screen->topBar()->findChild<QWidget*>("status");
  auto* clear = screen->topBar()->findChild<QAbstractButton*>("clear");
  EXPECT_EQ(status->toolTip(), "/dev/ttyACM0") << "the open port";

  // The last frame came 150 ms before this, so the silence is now past the limit and not just at
  // it.
  clock.advance(padSilenceLimit);
  EXPECT_EQ(screen->readout()->values().link, HubLink::waitingForPad);
  EXPECT_TRUE(screen->readout()->values().shot) << "a silent pad keeps the score on show";
  EXPECT_DOUBLE_EQ(screen->target()->framePainter().dim, 0.45);

  root->unplug();
  clock.flush();
  // Hiding is the screen's doing alone. The state still has the shot, which is why Clear stays
  // enabled a few lines on while the readout is already empty.
  EXPECT_TRUE((**root).read(scoreboardProvider(firstLane)).shot) << "the state keeps the shot";
  EXPECT_FALSE(screen->readout()->values().shot);
  EXPECT_FALSE(screen->target()->framePainter().raw);
  EXPECT_TRUE(clear->isEnabled()) << "Clear still clears the kept shot";
  EXPECT_EQ(status->toolTip(), "");

  (**root).readNotifier(settingsProvider)->setView(ScoreView::score);
  // The body has just been laid out anew for the other view, and that must not bring the hidden
  // shot back.
  EXPECT_FALSE(screen->readout()->values().shot);
}

// Covers both ways the setting arrives: from the stored preferences at the start, and changed
// while the screen runs.
TEST_F(ScreenTest, TheLayoutSettingChoosesTheBody) {
  open({{"view", std::string("score")}});
  EXPECT_EQ(screen->target(), nullptr);
  expectRect(inScreen(screen->readout(), screen), QRectF(16, 72, 1168, 712));

  (**root).readNotifier(settingsProvider)->setView(ScoreView::target);
  // Read with no flush in between, so the change has to reach the body within the setView() call.
  ASSERT_NE(screen->target(), nullptr);
  EXPECT_TRUE(screen->target()->isVisible());
}

TEST_F(ScreenTest, FullScreenGivesTheBodyTheWholeScreenUnderAFloatingBar) {
  press(Qt::Key_F11);
  ASSERT_TRUE(fullScreenOn());
  // Out of full screen the body starts under the bar, at 72. Here it starts at the inset of 16 and
  // is 800 − 2 × 16 = 768 high, so the bar lies over its top 56 pixels.
  expectRect(inScreen(screen->body(), screen), QRectF(16, 16, 1168, 768));
  expectRect(inScreen(screen->topBar(), screen), QRectF(0, 0, 1200, 72));
  press(Qt::Key_F11);
  expectRect(inScreen(screen->body(), screen), QRectF(16, 72, 1168, 712));
}

TEST_F(ScreenTest, F11TogglesAndEscapeOnlyLeaves) {
  struct Step {
    int key;
    bool autoRepeat;
    bool fullScreenAfter;
  };
  const std::vector<Step> steps = {
      {Qt::Key_Escape, false, false},  // nothing to leave
      {Qt::Key_F11, false, true},      {Qt::Key_F11, true, false},  // an auto-repeat is one more press
      {Qt::Key_F11, true, true},       {Qt::Key_Escape, false, false}, {Qt::Key_Escape, true, false},
  };
  for (const Step& s : steps) {
    press(s.key, s.autoRepeat);
    EXPECT_EQ(fullScreenOn(), s.fullScreenAfter);
  }
  // The six presses make four requests: F11 on, off, on, then Escape off. The first and the last
  // Escape find nothing to leave and must not ask the platform for anything.
  EXPECT_EQ(root->fullScreen->requests, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ScreenTest, TheKeysWorkWhereverTheFocusIsInTheScreen) {
  auto* button = screen->topBar()->findChild<QAbstractButton*>("fullScreen");
  button->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), button);
  // press() sends the key to the focused button. The button has no use for F11, so it reaches the
  // screen on its way up through the parents.
  press(Qt::Key_F11);
  EXPECT_TRUE(fullScreenOn());
}

// Sends the events itself rather than through press(), because the accepted flag has to be read
// afterwards. A QKeyEvent starts out accepted, so false means that neither the screen nor the
// window above it took the key.
TEST_F(ScreenTest, ABackRequestLeavesFullScreenAndIsOtherwiseNotTheScreens) {
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
  QApplication::sendEvent(screen, &back);
  EXPECT_FALSE(back.isAccepted()) << "out of full screen the request goes on to the window";

  press(Qt::Key_F11);
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
  QApplication::sendEvent(screen, &again);
  EXPECT_TRUE(again.isAccepted());
  EXPECT_FALSE(fullScreenOn());
}

// Whether there is a sound device is learnt by trying to play, so the tooltip can change with a
// centre hit and not before. Zone 3 plays nothing; zone 0 is the centre. Each send raises the
// counter, or it would count as the same shot repeated.
TEST_F(ScreenTest, TheSoundButtonSaysSoWhenACentreHitFoundNoSoundDevice) {
  auto* sound = screen->topBar()->findChild<QAbstractButton*>("sound");
  root->sound->missing = true;
  root->plugInHub();
  clock.advance(1s);
  root->send(5, 3);
  clock.advance(150ms);
  EXPECT_EQ(sound->toolTip(), "Centre-hit sound on") << "nothing is known before a centre hit";
  root->send(6, 0);
  clock.advance(150ms);
  EXPECT_EQ(sound->toolTip(), "Centre-hit sound on: no sound device found");
  root->sound->missing = false;  // a device was plugged in
  root->send(7, 0);
  clock.advance(150ms);
  EXPECT_EQ(sound->toolTip(), "Centre-hit sound on");
}

// Clicks go to the real buttons, found by object name, and the outcome is read from the providers.
// That checks the whole way from the button to the state and, through the tooltips, back again.
TEST_F(ScreenTest, TheBarButtonsReachTheSettingsTheScoreboardAndFullScreen) {
  auto button = [&](const char* name) { return screen->topBar()->findChild<QAbstractButton*>(name); };
  QTest::mouseClick(button("sound"), Qt::LeftButton);
  EXPECT_FALSE((**root).read(settingsProvider).soundOn);
  EXPECT_EQ(button("sound")->toolTip(), "Centre-hit sound off");

  QTest::mouseClick(button("theme"), Qt::LeftButton);
  EXPECT_EQ((**root).read(settingsProvider).themeMode, ThemeMode::dark) << "light shown, so dark is asked for";

  QTest::mouseClick(button("fullScreen"), Qt::LeftButton);
  EXPECT_TRUE(fullScreenOn());
  EXPECT_EQ(button("fullScreen")->toolTip(), "Exit full screen (Esc)");
}

TEST_F(ScreenTest, TheLogoOpensTheAboutDialog) {
  // The click has to return with the dialog still open, so the dialog may not run a blocking loop
  // of its own here; nothing would be left to close it.
  QTest::mouseClick(screen->topBar()->findChild<QAbstractButton*>("about"), Qt::LeftButton);
  clock.flush();
  QCoreApplication::processEvents();
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Closed before the test ends, so that no modal dialog is left to block input to the window.
  dialog->reject();
  clock.flush();
}

TEST_F(ScreenTest, ClearRemovesTheShotFromTheState) {
  root->plugInHub();
  clock.advance(1s);
  root->send(5, 3);
  clock.advance(150ms);
  ASSERT_TRUE((**root).read(scoreboardProvider(firstLane)).shot);
  auto* clear = screen->topBar()->findChild<QAbstractButton*>("clear");
  ASSERT_TRUE(clear->isEnabled());
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_FALSE((**root).read(scoreboardProvider(firstLane)).shot);
  // The button follows the state: with no shot kept there is nothing more to clear.
  EXPECT_FALSE(clear->isEnabled());
}

// Starts each test in full screen with the bar shown and its three seconds running. A failed check
// in SetUp() keeps the test body from running.
class OverlayTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    moveMouseOverBody();  // not resting on the bar
    // Comes after the pointer move, so entering full screen is the last activity and the stillness
    // is counted from here.
    press(Qt::Key_F11);
    ASSERT_TRUE(screen->barShown());
  }
  // The layer that holds the bar and is faded and hidden. barShown() tells what is wanted, and
  // turns false as the fade starts; the layer's visibility tells what is still on the screen, and
  // goes when the fade ends.
  QWidget* barLayer() { return screen->findChild<QWidget*>("barLayer"); }
  bool pointerHidden() { return screen->cursor().shape() == Qt::BlankCursor; }
};

// The move at 2.9 s restarts the count: at 5.8 s the bar is still there, and 100 ms later, three
// seconds after the move, it starts to go. The pointer vanishes at once while the bar fades.
TEST_F(OverlayTest, TheBarAndThePointerHideAfterThreeSecondsOfStillness) {
  clock.advance(2900ms);
  EXPECT_TRUE(screen->barShown());
  moveMouseOverBody();
  clock.advance(2900ms);
  EXPECT_TRUE(screen->barShown()) << "movement started the three seconds again";
  clock.advance(100ms);
  EXPECT_FALSE(screen->barShown());
  EXPECT_TRUE(pointerHidden());
  EXPECT_TRUE(barLayer()->isVisible()) << "fading";
  // One frame is added because the fade moves on by frames, so its last step can fall up to one
  // period after the nominal end.
  clock.advance(ScoreboardScreen::fadeOut + FrameTween::framePeriod);
  EXPECT_FALSE(barLayer()->isVisible());

  moveMouseOverBody();
  EXPECT_TRUE(screen->barShown()) << "at once, with no fade";
  EXPECT_TRUE(barLayer()->isVisible());
  // A graphics effect left on the layer would mean that a fade is still running or was not taken
  // off.
  EXPECT_EQ(barLayer()->graphicsEffect(), nullptr);
  EXPECT_FALSE(pointerHidden());
}

// The first key after the bar has hidden wakes it and places the focus, rather than moving it on
// as well. Tab with the focus last on "sound" gives "sound" again, not "theme". With no earlier
// focus in the bar, Tab and the arrow enter at the first button, and Backtab at the last.
TEST_F(OverlayTest, AKeyBringsTheHiddenBarBackWithTheFocusInIt) {
  auto button = [&](const char* name) { return screen->topBar()->findChild<QAbstractButton*>(name); };
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* focusedBefore;  // in the bar when it hid; null: the screen
    const char* focusedAfter;
  };
  const std::vector<Case> cases = {
      {Qt::Key_Tab, Qt::NoModifier, nullptr, "about"},
      {Qt::Key_Backtab, Qt::ShiftModifier, nullptr, "fullScreen"},
      {Qt::Key_Right, Qt::NoModifier, nullptr, "about"},
      {Qt::Key_Tab, Qt::NoModifier, "sound", "sound"},  // back where it was
      {Qt::Key_Down, Qt::NoModifier, "theme", "theme"},
  };
  // All cases run in the same stay in full screen. Each one sets the focus afresh and waits until
  // the bar has hidden again, so none depends on where the one before left the focus.
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " after " + (c.focusedBefore ? c.focusedBefore : "-"));
    if (c.focusedBefore) {
      button(c.focusedBefore)->setFocus(Qt::TabFocusReason);
    } else {
      screen->setFocus(Qt::OtherFocusReason);
    }
    // The whole way to a hidden layer: three seconds of stillness, the fade, and one frame for its
    // last step.
    clock.advance(3s + ScoreboardScreen::fadeOut + FrameTween::framePeriod);
    ASSERT_FALSE(barLayer()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), screen) << "the keys stay with the screen while the bar is away";

    // Through the window system, as the keyboard types.
    QTest::keyClick(window->windowHandle(), Qt::Key(c.key), c.modifiers);
    clock.flush();
    EXPECT_TRUE(screen->barShown());
    EXPECT_TRUE(barLayer()->isVisible());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString(c.focusedAfter));
    // None of these keys may end full screen on the way.
    EXPECT_TRUE(fullScreenOn());
  }
}

// The counterpart with the bar still shown: Tab keeps its usual meaning and goes from "sound" to
// "theme", and also restarts the three seconds, so the bar hides 3 s after the key and not after
// entering.
TEST_F(OverlayTest, KeysKeepTheBarAsPointerMovesDo) {
  auto* sound = screen->topBar()->findChild<QAbstractButton*>("sound");
  sound->setFocus(Qt::TabFocusReason);
  clock.advance(2900ms);
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  clock.advance(2900ms);
  EXPECT_TRUE(screen->barShown()) << "the key started the three seconds again";
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QString("theme")) << "with the bar shown, Tab moves on as ever";
  clock.advance(100ms);
  EXPECT_FALSE(screen->barShown());
}

TEST_F(OverlayTest, TheFadeTakesThreeHundredMilliseconds) {
  clock.advance(3s);
  ASSERT_FALSE(screen->barShown());
  clock.advance(150ms);
  EXPECT_TRUE(barLayer()->isVisible());
  // In sum 300 ms after the fade began, plus one frame for its last step.
  clock.advance(150ms + FrameTween::framePeriod);
  EXPECT_FALSE(barLayer()->isVisible());
}

TEST_F(OverlayTest, APointerRestingOnTheBarKeepsIt) {
  // Enter and Leave are sent by hand, so the layer believes the pointer is on it with no pointer
  // move that would restart the count itself.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(barLayer(), &enter);
  clock.advance(10s);
  EXPECT_TRUE(screen->barShown());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(barLayer(), &leave);
  // The count starts anew on leaving. The ten seconds spent on the bar do not make it vanish at
  // once, but three more seconds do.
  clock.advance(3s);
  EXPECT_FALSE(screen->barShown());
}

TEST_F(OverlayTest, AnOpenDialogKeepsTheBar) {
  // Shown with show() and not exec(), so that the test goes on while the dialog is open. The
  // rounds of events let its opening and closing reach the application before the clock moves.
  QDialog dialog(screen);
  dialog.setModal(true);
  dialog.show();
  QCoreApplication::processEvents();
  clock.advance(10s);
  EXPECT_TRUE(screen->barShown());
  dialog.close();
  QCoreApplication::processEvents();
  clock.advance(3s);
  EXPECT_FALSE(screen->barShown());
}

TEST_F(OverlayTest, AnOpenMenuKeepsTheBar) {
  QMenu menu(screen);
  menu.addAction("entry");
  // popup() returns at once where exec() would wait for a choice, so the clock can be moved with
  // the menu open.
  menu.popup(screen->mapToGlobal(QPoint(100, 100)));
  QCoreApplication::processEvents();
  clock.advance(10s);
  EXPECT_TRUE(screen->barShown());
  menu.close();
  QCoreApplication::processEvents();
  clock.advance(3s);
  EXPECT_FALSE(screen->barShown());
}

TEST_F(OverlayTest, TheHiddenBarLetsClicksThroughToTheBody) {
  // The middle of the bar, which is 1200 × 72. childAt() may answer with the bar or a child of it,
  // so both are accepted; the same goes for the body below.
  const QPoint onBar(600, 36);
  ASSERT_TRUE(screen->topBar()->isAncestorOf(screen->childAt(onBar)) || screen->childAt(onBar) == screen->topBar());
  clock.advance(3s);
  // Only three seconds have passed, so the bar is still fading here. It must let clicks through
  // from the first moment of the fade, not just once it is gone, which the check after the next
  // second covers.
  EXPECT_FALSE(screen->topBar()->isAncestorOf(screen->childAt(onBar)));
  EXPECT_TRUE(screen->body()->isAncestorOf(screen->childAt(onBar)) || screen->childAt(onBar) == screen->body());
  clock.advance(1s);
  EXPECT_TRUE(screen->body()->isAncestorOf(screen->childAt(onBar)) || screen->childAt(onBar) == screen->body());
}

TEST_F(OverlayTest, LeavingFullScreenDropsTheOverlayAndItsTimer) {
  clock.advance(3s);
  ASSERT_FALSE(screen->barShown());
  // Leaves in the middle of the fade, the moment when a half-transparent bar or a hidden pointer
  // could be left behind.
  press(Qt::Key_Escape);
  EXPECT_TRUE(screen->barShown());
  EXPECT_TRUE(barLayer()->isVisible());
  EXPECT_FALSE(pointerHidden());
  expectRect(inScreen(screen->body(), screen), QRectF(16, 72, 1168, 712));

  // Entering again starts with the bar shown and a fresh three seconds.
  press(Qt::Key_F11);
  clock.advance(2s);
  EXPECT_TRUE(screen->barShown());
  clock.advance(1s);
  EXPECT_FALSE(screen->barShown());
}

// --- the session -----------------------------------------------------------------------

class SessionScreenTest : public ScreenTest {
 protected:
  // Shots in these zones, each its own burst; the last one at rest.
  void shoot(const std::vector<int>& raws) {
    // Plugs the Hub in with the first shot after opening. A test that puts a new root in place
    // must set `plugged` back to false, as no Hub is connected to it yet.
    if (!plugged) {
      root->plugInHub();
      clock.advance(1s);
      plugged = true;
    }
    for (int raw : raws) {
      // Counted up before it is sent, so the first shot has counter 1. The 150 ms let its burst
      // end before the next shot starts.
      root->send(++count, raw);
      clock.advance(150ms);
    }
    clock.advance(1100ms);
    QCoreApplication::processEvents();
  }
  void openIn(Brightness brightness, std::map<std::string, testing::MemoryPreferencesStore::Value> stored,
              QSize size = {1200, 800}) {
    // A new root knows neither the Hub nor the shots sent before, so both counters of the fixture
    // start over with it.
    plugged = false;
    count = 0;
    open(std::move(stored), size);
    // Replaces the light theme that open() has installed, and the events let the widgets take it
    // up before anything is grabbed.
    installTheme(window.get(), buildTheme(brightness));
    QCoreApplication::processEvents();
  }
  QImage shown() { return screen->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // True when a widget or list entry with this accessible name is found, that is, when a screen
  // reader would find it too.
  bool says(const QString& name) { return testing::findNamed(screen, name) != nullptr; }
  std::string status() { return screen->topBar()->findChild<QWidget*>("status")->accessibleName().toStdString(); }
  void openMenuOf(const char* button) {
    // Fails the test when no menu opened, but as a void helper it just returns to its caller; the
    // test body itself is not ended here.
    QTest::mouseClick(screen->topBar()->findChild<QAbstractButton*>(button), Qt::LeftButton);
    ASSERT_NE(screen->topBar()->openMenu(), nullptr);
  }
  void pick(const QStringList& path) {
    // A compact bar has no button for the session's options, so the same entries are reached
    // through its settings menu.
    openMenuOf(screen->topBar()->isCompact() ? "settings" : "sessionOptions");
    testing::pickMenuEntry(screen->topBar()->openMenu(), path);
    clock.flush();
    QCoreApplication::processEvents();
  }

  // `top` and every widget in it, whose paints settlePaints() counts.
  std::vector<QWidget*> countPaintsIn(QWidget* top) {
    // Takes the widgets there are at the time of the call. One that is created later has no filter
    // and its paints go uncounted.
    const QList<QWidget*> children = top->findChildren<QWidget*>();
    std::vector<QWidget*> parts(children.begin(), children.end());
    parts.push_back(top);
    for (QWidget* w : parts) w->installEventFilter(&paints);
    return parts;
  }
  // The paints since the last call, once all that was asked has been done.
  int settlePaints() {
    // Update requests are posted events, so they are delivered before the count is read. Otherwise
    // a paint still waiting would turn up in the next count.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Reads the count and sets it back to zero in one go, so a call with its result unused serves
    // to start a new count.
    return std::exchange(paints.paints, 0);
  }

  bool plugged = false;
  // Stands in for the pad's own shot counter. Tests raise it to lose shots on the way and set it
  // to 0 to act as a pad that was reset.
  std::uint32_t count = 0;
  testing::PaintCounter paints;
};

TEST_F(SessionScreenTest, ThePanelSitsBesideTheReadoutInTheTargetLayoutAndBelowItInTheScoreLayout) {
  struct Case {
    const char* view;
    QSize size;
    bool beside;  // else under
  };
  // Beside the readout where it keeps the width of its shot line; a smaller
  // or portrait window has it under the readout, in the readout's place.
  for (const Case& c : {Case{"target", {1200, 800}, true}, Case{"target", {800, 600}, false},
                        Case{"target", {500, 900}, false}, Case{"score", {1200, 800}, false},
                        Case{"score", {500, 900}, false}}) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
      SCOPED_TRACE(::testing::Message() << c.view << " " << c.size.width() << " x " << c.size.height()
                                        << (brightness == Brightness::light ? " light" : " dark"));
      openIn(brightness, {{"view", std::string(c.view)}, {"sessionPanel", true}}, c.size);
      // Rings 0 2 4 2 3 0 5 1 15 2 | 1 2; quarters left, top, top, left,
      // bottom | bottom, left.
      shoot({0, 6, 13, 5, 9, 0, 14, 2, 24, 7, 3, 6});
      QWidget* panel = static_cast<QWidget*>(screen->sessionPanel());
      ASSERT_NE(panel, nullptr);
      ASSERT_TRUE(panel->isVisible());
      const QRectF body = inScreen(screen->body(), screen), readout = inScreen(screen->readout(), screen),
                   box = inScreen(panel, screen);
      // The body is widened by a pixel, and below, the readout is shrunk by one, so that rounding
      // to whole pixels counts neither as sticking out nor as overlapping.
      EXPECT_TRUE(body.adjusted(-1, -1, 1, 1).contains(box));
      EXPECT_FALSE(box.intersects(readout.adjusted(1, 1, -1, -1)));
      const bool portrait = c.size.width() < c.size.height();
      if (!c.beside) {
        EXPECT_GE(box.top(), readout.bottom() + ScoreboardScreen::gap - 1) << "below the readout";
        EXPECT_NEAR(box.left(), readout.left(), 1);
        EXPECT_NEAR(box.width(), readout.width(), 1);
        // In the portrait target layout the target lies at the foot, so the panel ends above it
        // and does not reach the end of the body.
        if (!portrait || std::string(c.view) == "score") {
          EXPECT_NEAR(box.bottom(), body.bottom(), 1) << "down to the body's foot";
        }
      } else {
        EXPECT_GE(box.left(), readout.right() + ScoreboardScreen::gap - 1) << "beside the readout";
        EXPECT_NEAR(box.top(), readout.top(), 1);
        EXPECT_NEAR(box.height(), readout.height(), 1);
      }
      if (std::string(c.view) == "target") {
        const QRectF target = targetBoxInScreen(screen->target(), screen);
        EXPECT_FALSE(box.intersects(target.adjusted(1, 1, -1, -1)));
        if (portrait) {
          EXPECT_GE(target.top(), box.bottom() + ScoreboardScreen::gap - 1) << "the target at the foot";
        } else {
          // The target must lie left of both, whichever comes first: the panel shares the
          // readout's left edge when under it and is further right when beside it.
          EXPECT_LE(target.right(), std::min(box.left(), readout.left()) - ScoreboardScreen::gap + 1)
              << "the target at the left";
        }
      }
      // What a screen reader finds in it.
      for (const char* name : {"Session", "Shots 12", "Centre hits 2", "Average ring 3.1", "Best ring 0",
                               "Worst ring 15", "Quarters of rings 1 to 3: top 2, left 3, bottom 2, right 0"}) {
        // The twelve rings add up to 37, and 37 / 12 = 3.08 is told as 3.1. Seven shots lie in
        // rings 1 to 3, which the quarters share as 2 + 3 + 2; rings 0, 4, 5 and 15 count towards
        // no quarter.
        EXPECT_TRUE(says(name)) << name;
      }
      // Compares the beginning and the end and leaves the part between them open.
      EXPECT_TRUE(testing::findAccessible(screen, [](QAccessibleInterface* n) {
        const QString name = n->text(QAccessible::Name);
        return name.startsWith("Shot 12, ") && name.endsWith(", ring 2, Left");
      })) << "the newest shot";
      // With no series size stored a series has ten shots: the first ten rings add up to 34, and
      // the last two, 1 and 2, start the second series with 3.
      EXPECT_TRUE(says("Series 2, 2 of 10 shots, ring total 3, 0 centre hits"));
      EXPECT_TRUE(says("Series 1, 10 shots, ring total 34, 2 centre hits"));
      // Themed: its card in the theme's container colour, under its texts.
      const QImage image = shown();
      const QColor card = themeOf(window.get())->scheme.surfaceContainer;
      // Three pixels above the panel's bottom edge and halfway along it, below its texts, where
      // the card's bare colour shows.
      const QPoint inCard = box.toRect().bottomLeft() + QPoint(box.width() / 2, -3);
      EXPECT_EQ(image.pixel(inCard), card.rgb());
    }
  }
}

TEST_F(SessionScreenTest, ClosingThePanelAndTurningTheMapOffLeaveNoTrace) {
  for (const char* view : {"target", "score"}) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
      SCOPED_TRACE(::testing::Message() << view << (brightness == Brightness::light ? " light" : " dark"));
      openIn(brightness, {{"view", std::string(view)}});
      shoot({5, 13, 0});
      const QImage before = shown();
      auto settings = (**root).readNotifier(settingsProvider);
      settings->setSessionPanelOpen(true);
      settings->setZoneMap(ZoneMap::session);
      clock.flush();
      QCoreApplication::processEvents();
      // Makes sure that the panel and the map did change the picture; otherwise the exact match at
      // the end would hold even if the settings did nothing.
      EXPECT_GT(maxDifference(shown(), before), 20) << "the panel (and the map) shown";
      settings->setSessionPanelOpen(false);
      settings->setZoneMap(ZoneMap::off);
      clock.flush();
      QCoreApplication::processEvents();
      // Not a single channel of a single pixel may differ, so neither the layout nor a leftover of
      // the panel or map may show.
      EXPECT_EQ(maxDifference(shown(), before), 0);
    }
  }
}

// Runs the app twice on one real settings file: the first run changes settings through the bar and
// its menus, then the file is read, then a second run has to start the way the first was left.
TEST_F(SessionScreenTest, TheToggleAndTheSessionMenuChangeTheSettingsFileAndTheNextRunFollowsIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("zentik-scoreboard/settings.json");
  openWith(std::make_unique<testing::ScoreboardRoot>(FilePreferencesStore::open(path, settingsKeys())));
  shoot({5, 6, 13});
  EXPECT_EQ(screen->sessionPanel(), nullptr) << "closed at first";

  QTest::mouseClick(screen->topBar()->findChild<QAbstractButton*>("session"), Qt::LeftButton);
  clock.flush();
  ASSERT_NE(screen->sessionPanel(), nullptr);
  EXPECT_TRUE(static_cast<QWidget*>(screen->sessionPanel())->isVisible());
  pick({"Series size", "5 shots"});
  // Zones 5, 6 and 13 are rings 2, 2 and 4, so the total is 8. The shots fired before the size was
  // changed are regrouped at once.
  EXPECT_TRUE(says("Series 1, 3 of 5 shots, ring total 8, 0 centre hits"));
  pick({"Show the session on the target", "This series"});
  ASSERT_TRUE(screen->target()->framePainter().zoneMap);
  EXPECT_EQ((*screen->target()->framePainter().zoneMap)[13], 1);
  pick({"Show the session on the target", "The whole session"});
  // Both go before the file is read: the window first because its screen was built on the root,
  // then the root, whose end waits for the writes.
  window.reset();
  root.reset();  // the run ends; the store finishes its writes

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compares the whole object, so a setting that nobody changed must not appear in the file. The
  // Hub's serial is there because plugging the Hub in stored it.
  EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object(),
            QJsonObject({{"preferredHubSerial", "Z1"}, {"sessionPanel", true}, {"seriesSize", "5"},
                         {"zoneMap", "session"}}));

  openWith(std::make_unique<testing::ScoreboardRoot>(FilePreferencesStore::open(path, settingsKeys())));
  ASSERT_NE(screen->sessionPanel(), nullptr);
  EXPECT_TRUE(static_cast<QWidget*>(screen->sessionPanel())->isVisible()) << "open from the start";
  EXPECT_TRUE(screen->target()->framePainter().zoneMap);
  EXPECT_TRUE(screen->topBar()->findChild<QAbstractButton*>("session")->isChecked());
}

TEST_F(SessionScreenTest, NewSessionEmptiesThePanelAndTheMapAndTheNextShotBeginsAgain) {
  openIn(Brightness::dark, {{"sessionPanel", true}, {"zoneMap", std::string("session")}});
  shoot({0, 6, 13});
  ASSERT_TRUE(says("Shots 3"));
  pick({"New session"});
  EXPECT_TRUE(says("Shots 0"));
  EXPECT_TRUE(says("Average ring none"));
  EXPECT_EQ(screen->sessionPanel()->shotList()->model()->rowCount(), 0);
  EXPECT_EQ(screen->sessionPanel()->seriesList()->model()->rowCount(), 0);
  // An empty map is still a map: the setting stays on and the value is present with all its counts
  // at zero, unlike a map that is off, which has no value.
  EXPECT_EQ(screen->target()->framePainter().zoneMap, ZoneHits{}) << "no hits to show";
  EXPECT_EQ(screen->target()->framePainter().raw, 13) << "the shown shot stays: only Clear takes it off";
  shoot({24});
  EXPECT_TRUE(says("Shots 1"));
  // Zone 24 is ring 15. The statistics now come from this shot alone.
  EXPECT_TRUE(says("Worst ring 15"));
}

TEST_F(SessionScreenTest, TheZoneMapShowsTheCurrentSeriesOrTheWholeSession) {
  openIn(Brightness::light, {{"seriesSize", std::string("5")}});
  shoot({0, 0, 6, 13, 13, 13, 24});  // a full series of five, then two shots of the next
  auto settings = (**root).readNotifier(settingsProvider);
  EXPECT_FALSE(screen->target()->framePainter().zoneMap);
  // The first five shots, 0 0 6 13 13, fill a series, so the current one holds just 13 and 24. The
  // whole session has the centre twice and 13 three times.
  ZoneHits series{}, session{};
  series[13] = 1, series[24] = 1;
  session[0] = 2, session[6] = 1, session[13] = 3, session[24] = 1;
  settings->setZoneMap(ZoneMap::series);
  clock.flush();
  EXPECT_EQ(screen->target()->framePainter().zoneMap, series);
  settings->setZoneMap(ZoneMap::session);
  clock.flush();
  EXPECT_EQ(screen->target()->framePainter().zoneMap, session);
  shoot({6});
  session[6] = 2;
  EXPECT_EQ(screen->target()->framePainter().zoneMap, session) << "each shot counts at once";
}

TEST_F(SessionScreenTest, TheScreensKeysWorkWithThePanelOpenAndTheFocusInItsList) {
  openIn(Brightness::light, {{"sessionPanel", true}});
  shoot({5, 6, 7});
  QListView* list = screen->sessionPanel()->shotList();
  // A click on the list leaves the focus with the screen.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(QApplication::focusWidget(), screen);
  // Tab reaches it.
  list->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(window->windowHandle(), Qt::Key_Down);
  EXPECT_EQ(list->currentIndex().row(), 1) << "the arrows are the list's";
  // The list has no use for F11 or Escape, so they pass from it up to the screen, while the arrows
  // above were kept by the list.
  QTest::keyClick(window->windowHandle(), Qt::Key_F11);
  clock.flush();
  EXPECT_TRUE(fullScreenOn());
  QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
  clock.flush();
  EXPECT_FALSE(fullScreenOn());
  EXPECT_EQ(QApplication::focusWidget(), list) << "and the focus stays where it was";
}

TEST_F(SessionScreenTest, InFullScreenAKeyForTheListStaysTheListsWhileTheBarIsHidden) {
  openIn(Brightness::light, {{"sessionPanel", true}});
  shoot({5, 6, 7});
  QListView* list = screen->sessionPanel()->shotList();
  list->setFocus(Qt::TabFocusReason);
  // Sets a known starting row, so that one Down has to end on row 1.
  list->setCurrentIndex(list->model()->index(0, 0));
  // Takes the pointer off the bar, which would otherwise keep it shown for good.
  moveMouseOverBody();
  QTest::keyClick(window->windowHandle(), Qt::Key_F11);
  clock.advance(3s + ScoreboardScreen::fadeOut + FrameTween::framePeriod);
  ASSERT_FALSE(screen->barShown());
  // Focus inside the bar is handed to the screen when the bar hides; focus in the list has nothing
  // to do with the bar and has to stay.
  ASSERT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(window->windowHandle(), Qt::Key_Down);
  clock.flush();
  EXPECT_EQ(QApplication::focusWidget(), list) << "the key does not pull the focus into the bar";
  EXPECT_EQ(list->currentIndex().row(), 1);
  EXPECT_TRUE(screen->barShown()) << "and it wakes the bar as any key does";
}

TEST_F(SessionScreenTest, ShotsNotSavedYetAreToldInTheStatusLineForAsLongAsTheyLast) {
  openIn(Brightness::light, {{"sessionPanel", true}});
  // The folder cannot be written to for as long as this object lives. It sits in an optional so
  // that the test can end that state halfway through.
  std::optional<testing::ReadOnlyFolder> readOnly(std::in_place, root->sessions.path().toStdString());
  shoot({5});
  EXPECT_EQ(status(), "1 shot not saved yet: the journal cannot be written");
  EXPECT_EQ(screen->readout()->values().shot->raw, 5);
  shoot({6});
  EXPECT_EQ(status(), "2 shots not saved yet: the journal cannot be written");
  // Twice the time a passing notice stays, which shows that this text is tied to the unsaved shots
  // and not to a timer.
  clock.advance(ScoreboardScreen::noticeFor * 2);
  EXPECT_EQ(status(), "2 shots not saved yet: the journal cannot be written") << "for as long as it lasts";
  EXPECT_TRUE(says("Shots 2")) << "every shot still counts";
  readOnly.reset();
  // One retry period after the folder can be written to again is enough; no new shot is needed to
  // set the writing off.
  clock.advance(SessionNotifier::retryEvery);
  EXPECT_EQ(status(), "Pad not connected") << "written: the link's own status again (the pad fell silent meanwhile)";
  std::string error;
  const auto read = readJournal((**root).read(sessionProvider(firstLane)).journalPath.value(), error);
  ASSERT_TRUE(read) << error;
  // Both shots are in the journal, and neither was written twice by the retries.
  EXPECT_EQ(read->entries.size(), 2u);
}

// Handles the next save dialog the screen opens, once its own event loop
// runs: looks again after each round of events until it is there.
void whenADialogOpens(std::function<void(QFileDialog&)> answer, int rounds = 20) {
  // Queued, so it runs in the next event loop, which includes the one the save dialog runs itself.
  // It must be called before the action that opens the dialog, since that action does not return
  // until the dialog is answered.
  QMetaObject::invokeMethod(
      qApp,
      [answer = std::move(answer), rounds]() mutable {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) return answer(*dialog);
        // Each round queues the next with one less to go, so the search ends with a failure after
        // the given rounds and does not go on for ever.
        ASSERT_GT(rounds, 0) << "no save dialog";
        whenADialogOpens(std::move(answer), rounds - 1);
      },
      Qt::QueuedConnection);
}

// Splits at each comma and leaves quotes in the fields, so it suits rows with no comma inside a
// field. trimmed() takes off the carriage return that is left after splitting at the line feed.
std::vector<QStringList> csvRows(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  std::vector<QStringList> rows;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.isEmpty()) rows.push_back(QString::fromUtf8(line).trimmed().split(','));
  }
  return rows;
}

TEST_F(SessionScreenTest, ExportWritesTheSessionsCsvWhereTheSaveDialogSays) {
  openIn(Brightness::light, {});
  shoot({0, 6, 13});
  QTemporaryDir dir;
  // Chosen without a suffix, to see that the export adds ".csv" to it.
  const QString chosen = dir.filePath("morning");
  QString suggested;
  whenADialogOpens([&](QFileDialog& dialog) {
    suggested = dialog.selectedFiles().value(0);
    dialog.selectFile(chosen);
    // QFileDialog makes accept() protected, while QDialog has it public. The call through the base
    // is still virtual, so the file dialog's own version runs with its checks.
    static_cast<QDialog&>(dialog).accept();  // as the dialog's Save button does
  });
  pick({"Export session\u2026"});
  const JournalEntry first = (**root).read(sessionProvider(firstLane)).shots[0];
  // The suggested name comes from the time of the session's first shot, not from the time of the
  // export.
  EXPECT_EQ(QFileInfo(suggested).fileName(), sessionExportName(first.time));
  EXPECT_TRUE(QFileInfo(suggested).fileName().startsWith("session-")) << suggested.toStdString();
  const QString written = chosen + ".csv";  // the suffix added
  const auto rows = csvRows(written);
  // A header and one row for each of the three shots.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            (QStringList{"Shot", "Number", "Counter", "Time", "Zone", "Ring", "Quarter", "Hub", "Lane", "Shooter"}));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], QString::number(i));
    EXPECT_EQ(rows[i][2], QString::number(i)) << "the pad's counter";
  }
  // Column 5 is the ring: zones 0, 6 and 13 give 0, 2 and 4.
  EXPECT_EQ((QStringList{rows[1][5], rows[2][5], rows[3][5]}), (QStringList{"0", "2", "4"}));
  EXPECT_EQ(status(), "Session exported to morning.csv");
  clock.advance(ScoreboardScreen::noticeFor);
  EXPECT_EQ(status(), "Pad not connected") << "the link's own status again (the pad fell silent meanwhile)";
}

TEST_F(SessionScreenTest, AnExportThatCannotBeWrittenSaysSoInTheStatusLineAndChangesNothing) {
  openIn(Brightness::light, {{"sessionPanel", true}});
  shoot({0, 6});
  QTemporaryDir dir;
  testing::ReadOnlyFolder readOnly(dir.path().toStdString());
  whenADialogOpens([&](QFileDialog& dialog) {
    dialog.selectFile(dir.filePath("session.csv"));
    static_cast<QDialog&>(dialog).accept();  // as the dialog's Save button does
  });
  pick({"Export session\u2026"});
  // Just the beginning is compared, since the reason after the colon is the system's to word.
  EXPECT_THAT(status(), ::testing::StartsWith("Could not export to session.csv: "));
  // Hidden entries are listed too, so a temporary file left beside the target would be found.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
  EXPECT_TRUE(says("Shots 2")) << "the session as it was";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog beyond the save dialog";

  // Cancelled: nothing at all.
  clock.advance(ScoreboardScreen::noticeFor);
  const std::string before = status();
  whenADialogOpens([](QFileDialog& dialog) { dialog.reject(); });
  pick({"Export session\u2026"});
  EXPECT_EQ(status(), before);
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(SessionScreenTest, TheWindowMayCloseWhileTheSaveDialogIsOpen) {
  openIn(Brightness::light, {{"sessionPanel", true}});
  shoot({0, 6});
  bool answered = false;
  whenADialogOpens([&](QFileDialog&) {
    answered = true;
    // Destroys the screen and its dialog from inside the dialog's own event loop. When that loop
    // ends, the export code resumes with its screen gone and may not touch it.
    window.reset();  // the dialog goes with it
  });
  pick({"Export session\u2026"});
  EXPECT_TRUE(answered);
  // `screen` points to nothing valid from here on, so the checks use the window and a local flag
  // instead.
  EXPECT_EQ(window, nullptr);
}

TEST_F(SessionScreenTest, AnOpenPanelPaintsNothingAndRunsNoTimerWhileNothingChanges) {
  openIn(Brightness::dark, {{"sessionPanel", true}});
  shoot({0, 6, 13, 2});
  const std::vector<QWidget*> parts = countPaintsIn(screen->sessionPanel());
  // Throws away the paints that the shots above have caused, so the count starts at zero.
  settlePaints();
  // The pad's keep-alive frames: the state replaced, nothing new to show.
  for (int i = 0; i < 5; ++i) {
    // A frame with counter 0 announces no shot. It does replace the state, which is what could set
    // off needless repaints.
    root->send(0, 0);
    clock.advance(1s);
  }
  clock.advance(10s);
  EXPECT_EQ(settlePaints(), 0);
  // The panel runs nothing of its own: no frame clock, no Qt timer.
  for (QWidget* w : parts) {
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(w).isEmpty()) << w->metaObject()->className();
  }
  shoot({9});
  // Also shows that the filter does count, which gives the zero above its meaning.
  EXPECT_GT(settlePaints(), 0) << "a shot is news";
}

TEST_F(SessionScreenTest, TwentyFramesOfTheSameShotUpdateNoWidget) {
  for (const char* view : {"target", "score"}) {
    SCOPED_TRACE(view);
    openIn(Brightness::light, {{"view", std::string(view)}, {"sessionPanel", true}, {"zoneMap", std::string("session")}});
    shoot({6});
    // Counts in the whole window and not just the panel, so the readout, the target and the bar
    // are covered too.
    countPaintsIn(window.get());
    settlePaints();
    // The pad repeats its last frame: the state is replaced each time, and
    // nothing on the screen changes.
    for (int i = 0; i < 20; ++i) {
      // The counter is the one already sent, so this is the same shot again and not a new one in
      // the same zone.
      root->send(count, 6);
      clock.advance(100ms);
    }
    EXPECT_EQ(settlePaints(), 0);
    shoot({9});
    EXPECT_GT(settlePaints(), 0) << "a new shot is news";
  }
}

#ifdef __linux__
// On a real full disk: a small tmpfs that the test fills and frees.
class FullDiskScreenTest : public SessionScreenTest {
 protected:
  void SetUp() override {
    // A skip in SetUp() keeps the test body from running, but TearDown() still runs. The window
    // and the root are null then, and resetting them does nothing.
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a tmpfs";
    settingsPath = QString::fromStdString((disk.path() / "config/settings.json").string());
    // The settings file is put in place before the store is opened, so the run starts from these
    // values. The sessions go on the same disk, so filling it stops the writing of both.
    QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    QFile f(settingsPath);
    f.open(QIODevice::WriteOnly);
    f.write(settingsBefore);
    f.close();
    openWith(std::make_unique<testing::ScoreboardRoot>(FilePreferencesStore::open(settingsPath, settingsKeys()),
                                                       disk.path() / "sessions"));
  }
  void TearDown() override {
    // The base drops the window first. The root must then go here and not with the fixture:
    // members of a derived class are destroyed before those of its base, so the disk would go
    // while the root still had files on it.
    SessionScreenTest::TearDown();
    root.reset();  // its files closed before the disk goes
  }
  // Everything in `folder`, hidden files too.
  QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
  }
  // Lets the retries run, with the store's writer thread in real time,
  // until the status line says `text`.
  bool retriedUntilStatus(const std::string& text) {
    // Two clocks are at work: advance() moves the test's time to make a retry due, and pumpUntil()
    // waits up to a second of real time for the writer thread to carry it out. After five
    // fruitless retries it gives up.
    for (int retries = 0; retries < 5; ++retries) {
      clock.advance(FilePreferencesStore::retryEvery);
      if (clock.pumpUntil([&] { return status() == text; }, std::chrono::milliseconds(1000))) return true;
    }
    return false;
  }
  std::vector<std::int64_t> journalCounts() {
    std::string error;
    const auto read = readJournal((**root).read(sessionProvider(firstLane)).journalPath.value(), error);
    EXPECT_TRUE(read) << error;
    std::vector<std::int64_t> counts;
    // A journal that cannot be read fails the test above and gives an empty list here, rather than
    // reaching through a missing result.
    if (read) {
      for (const auto& e : read->entries) counts.push_back(e.count);
    }
    return counts;
  }

  testing::SmallDisk disk;
  QString settingsPath;
  const QByteArray settingsBefore = R"({"theme": "light", "view": "target", "sound": true})";
};

TEST_F(FullDiskScreenTest, ASettingsChangeOnAFullDiskKeepsTheFileWholeAndIsWrittenOnceThereIsRoom) {
  disk.fill();
  QTest::mouseClick(screen->topBar()->findChild<QAbstractButton*>("theme"), Qt::LeftButton);
  // Waits rather than reads, since the store writes on a thread of its own and the failure comes
  // back later.
  ASSERT_TRUE(clock.pumpUntil([&] { return status() == "Settings not saved yet: the disk is full"; })) << status();
  EXPECT_EQ(testing::fileText(settingsPath.toStdString()), settingsBefore.toStdString()) << "the old file, whole";
  // The one file in the folder is the old one, so the failed write left no partial file next to
  // it.
  EXPECT_EQ(filesIn(QFileInfo(settingsPath).absolutePath()), QStringList{"settings.json"});
  clock.advance(ScoreboardScreen::noticeFor * 2);
  EXPECT_EQ(status(), "Settings not saved yet: the disk is full") << "for as long as it lasts";

  disk.free();
  // No Hub was plugged in for this test, so "No Hub" is the ordinary status that returns when the
  // settings have been written.
  ASSERT_TRUE(retriedUntilStatus("No Hub")) << status();
  const QJsonObject written = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                          testing::fileText(settingsPath.toStdString())))
                                  .object();
  EXPECT_EQ(written.value("theme").toString(), "dark");
  EXPECT_EQ(written.value("view").toString(), "target") << "and the rest kept";
}

TEST_F(FullDiskScreenTest, AnExportToAFullDiskSaysItFailedAndLeavesNoFile) {
  shoot({0, 6, 13});
  const QString folder = QString::fromStdString((disk.path() / "exports").string());
  // Made while there is still room, so that it is the export that fails and not the folder.
  QDir().mkpath(folder);
  disk.fill();
  whenADialogOpens([&](QFileDialog& dialog) {
    dialog.selectFile(folder + "/export.csv");
    static_cast<QDialog&>(dialog).accept();
  });
  pick({"Export session\u2026"});
  EXPECT_EQ(status(), "Could not export to export.csv: the disk is full");
  EXPECT_EQ(filesIn(folder), QStringList{}) << "nothing under the name, nothing beside it";
}

TEST_F(FullDiskScreenTest, ThreeOutagesInOneSessionLoseNoShotAndTheStatusLineCountsTheUnsavedOnesWhileTheyLast) {
  std::int64_t shots = 0;
  for (int outage = 1; outage <= 3; ++outage) {
    SCOPED_TRACE("outage " + std::to_string(outage));
    disk.fill();
    // The journal's last page may still take a few lines.
    for (int i = 0; i < 200 && status() != "1 shot not saved yet: the disk is full"; ++i, ++shots) shoot({5});
    ASSERT_EQ(status(), "1 shot not saved yet: the disk is full");
    // With the one already waiting this makes three unsaved shots.
    shoot({6, 7});
    shots += 2;
    EXPECT_EQ(status(), "3 shots not saved yet: the disk is full");
    clock.advance(ScoreboardScreen::noticeFor * 2);
    EXPECT_EQ(status(), "3 shots not saved yet: the disk is full") << "for as long as it lasts";
    EXPECT_EQ((**root).read(sessionProvider(firstLane)).shots.size(), static_cast<std::size_t>(shots)) << "every shot counts";

    disk.free();
    // One retry has to write all the waiting shots, not one for each retry.
    clock.advance(SessionNotifier::retryEvery);
    EXPECT_THAT(status(), ::testing::Not(::testing::HasSubstr("shot"))) << "the shots written by the next retry";
    // The settings (the Hub's serial) too, from their own thread.
    EXPECT_TRUE(retriedUntilStatus("Pad not connected")) << status() << ": written, the link's own status again";
    // The counters run on from 1 through all the outages, so the journal must hold exactly 1 to
    // `shots` with no gap, repeat or change of order.
    std::vector<std::int64_t> expected(static_cast<std::size_t>(shots));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(journalCounts(), expected) << "every shot, in order";
  }
}
#endif

// What the panel's shot list reads out, newest first.
std::vector<std::string> shotRows(SessionPanel* panel) {
  std::vector<std::string> rows;
  const QAbstractItemModel* model = panel->shotList()->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QString told = model->data(model->index(row, 0), Qt::AccessibleTextRole).toString();
    // Keeps the first two of the parts between commas: "Shot 5, missed" for a missed one, and for
    // a hit its number and whatever follows it.
    rows.push_back(told.section(',', 0, 1).toStdString());
  }
  return rows;
}

TEST_F(SessionScreenTest, ACounterGapIsMissedShotsInThePanelTheJournalTheCsvAndTheTotals) {
  openIn(Brightness::light, {{"sessionPanel", true}});
  shoot({5, 6});  // counters 1 and 2
  // The next shot is sent with counter 6 after 2, and the session has to fill in the three
  // between.
  count += 3;     // the pad counts 3, 4 and 5, which never arrive
  shoot({7});     // counter 6
  const auto rows = shotRows(screen->sessionPanel());
  ASSERT_EQ(rows.size(), 6u);
  // Row 0 is shot 6, the newest, so the missed ones stand in rows 1 to 3, also newest first.
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.begin() + 4),
            (std::vector<std::string>{"Shot 5, missed", "Shot 4, missed", "Shot 3, missed"}));
  EXPECT_EQ(rows[0].substr(0, 8), "Shot 6, ");
  EXPECT_TRUE(says("Shots 3")) << "fired";
  EXPECT_TRUE(says("Missed shots 3"));
  EXPECT_EQ(screen->readout()->values().shot->number, 6) << "the list's number";

  const SessionState session = (**root).read(sessionProvider(firstLane));
  std::string error;
  const auto journal = readJournal(session.journalPath.value(), error);
  ASSERT_TRUE(journal) << error;
  EXPECT_TRUE(journal->skippedLines.empty());
  // Compares whole entries, so a missed shot must survive the writing and reading as a missed shot
  // and not become a hit with some default zone.
  EXPECT_EQ(journal->entries, std::vector<JournalEntry>(session.shots.begin(), session.shots.end()))
      << "the missed shots read back from the journal as they were recorded";
  const std::string csv = sessionCsv(session.shots.items());
  // Shot, number and counter are followed by four empty fields, for time, zone, ring and quarter,
  // and then the Hub. A missed shot has no time or place but is still known to belong to this Hub.
  for (const char* row : {"\r\n3,3,3,,,,,\"Z1\",", "\r\n4,4,4,,,,,\"Z1\",", "\r\n5,5,5,,,,,\"Z1\","}) {
    EXPECT_NE(csv.find(row), std::string::npos) << row << " in\n" << csv;
  }
  EXPECT_NE(csv.find("\r\n6,6,6,"), std::string::npos) << csv;

  // A pad that was reset starts again from 1: no gap, and nothing missed.
  count = 0;
  shoot({8});
  EXPECT_EQ(shotRows(screen->sessionPanel()).size(), 7u);
  EXPECT_TRUE(says("Missed shots 3"));
  EXPECT_EQ(screen->readout()->values().shot->number, 7);
}

TEST_F(SessionScreenTest, AfterARestartWithinTheHourAndAfterClearTheReadoutShowsTheSessionsNumber) {
  QTemporaryDir sessions;
  // Shared by both runs, as is the folder below, so the second root finds the preferences and the
  // journal of the first.
  auto store = std::make_shared<testing::MemoryPreferencesStore>(
      settingsKeys(), std::map<std::string, testing::MemoryPreferencesStore::Value>{{"sessionPanel", true}});
  const std::filesystem::path folder = sessions.path().toStdString();
  openWith(std::make_unique<testing::ScoreboardRoot>(store, folder));
  shoot({5, 6, 7});  // counters 1 to 3
  window.reset();
  openWith(std::make_unique<testing::ScoreboardRoot>(store, folder));
  // The new root has no Hub yet, so the next shoot() must plug it in. `count` is kept on purpose:
  // the app was restarted, the pad was not.
  plugged = false;
  // Moves the counter from 3 to 4 with nothing sent, so the next shot arrives as 5 and shot 4 is
  // missed.
  count += 1;   // the first shot after reconnecting is lost on the way
  shoot({9});   // counter 5
  auto rows = shotRows(screen->sessionPanel());
  ASSERT_GE(rows.size(), 2u);
  // Three shots from the first run, the missed one and the new one: the session was taken up again
  // and not begun anew.
  EXPECT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].substr(0, 8), "Shot 5, ");
  EXPECT_EQ(rows[1], "Shot 4, missed");
  EXPECT_EQ(screen->readout()->values().shot->number, 5) << "not 1: one shot, one number";

  // The session hears of a shot before the screen does: the shot still on
  // screen keeps its number meanwhile (else the readout would change, and
  // tell it again, just before the next one).
  const std::optional<Shot> before = (**root).read(scoreboardProvider(firstLane)).shot;
  shoot({10});  // counter 6
  // Asks for the number of the older shot in a session that already holds the newer one. It must
  // find 5, the shot's own number, and not 6, the session's latest.
  EXPECT_EQ(numberedInSession(before, (**root).read(sessionProvider(firstLane)))->number, 5);
  EXPECT_EQ(screen->readout()->values().shot->number, 6);

  QTest::mouseClick(screen->topBar()->findChild<QAbstractButton*>("clear"), Qt::LeftButton);
  clock.flush();
  shoot({11});
  EXPECT_EQ(screen->readout()->values().shot->number, 7) << "Clear does not start the session's numbers again";
  EXPECT_EQ(shotRows(screen->sessionPanel())[0].substr(0, 8), "Shot 7, ");
}

}  // namespace
}  // namespace zentik
