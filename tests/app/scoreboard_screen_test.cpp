#include "app/ui/scoreboard_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "app/ui/theme.h"
#include "app/ui/widgets/frame_tween.h"
#include "app/ui/widgets/score_readout.h"
#include "app/ui/widgets/target_view.h"
#include "app/ui/widgets/top_bar.h"
#include "tests/support/scoreboard_root.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

QRectF inScreen(const QWidget* w, const QWidget* screen) {
  return QRectF(w->mapTo(screen, QPoint(0, 0)), QSizeF(w->size()));
}

// The target's box: the view less the space its backdrop fades out in.
QRectF targetBoxInScreen(const TargetView* t, const QWidget* screen) {
  return QRectF(t->mapTo(screen, t->targetBox().topLeft()), QSizeF(t->targetBox().size()));
}

void expectRect(const QRectF& actual, const QRectF& expected) {
  // Widgets sit on whole pixels.
  EXPECT_NEAR(actual.left(), expected.left(), 1.0);
  EXPECT_NEAR(actual.top(), expected.top(), 1.0);
  EXPECT_NEAR(actual.width(), expected.width(), 1.0);
  EXPECT_NEAR(actual.height(), expected.height(), 1.0);
}

class ScreenTest : public testing::WidgetTest {
 protected:
  void SetUp() override { open(); }
  void TearDown() override {
    window.reset();
    clock.flush();
  }

  void open(std::map<std::string, testing::MemoryPreferencesStore::Value> stored = {}, QSize size = {1200, 800}) {
    window.reset();
    root = std::make_unique<testing::ScoreboardRoot>(std::move(stored));
    window = std::make_unique<QWidget>();
    installTheme(window.get(), buildTheme(Brightness::light));
    screen = new ScoreboardScreen(**root, window.get());
    window->resize(size);
    screen->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    QCoreApplication::processEvents();
  }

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
    QCursor::setPos(window->mapToGlobal(to));
    QTest::mouseMove(window->windowHandle(), to);
    clock.flush();
  }

  std::unique_ptr<testing::ScoreboardRoot> root;
  std::unique_ptr<QWidget> window;
  ScoreboardScreen* screen = nullptr;
  int moves = 0;
};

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

TEST(BodyLayout, ASquareSpaceIsLandscape) {
  const BodyLayout l = layoutBody({500, 500}, ScoreView::target);
  ASSERT_TRUE(l.target);
  EXPECT_EQ(*l.target, QRectF(0, 0, 275, 500));
  EXPECT_EQ(l.readout, QRectF(291, 0, 209, 500));
}

TEST_F(ScreenTest, AWideWindowPutsTheTargetLeftOfTheReadout) {
  // Body: 1200 − 2 × 16 wide, 800 − 72 − 16 high.
  const QRectF body(16, 72, 1168, 712);
  expectRect(inScreen(screen->body(), screen), body);
  const double side = std::min(712.0, 0.55 * 1168);
  ASSERT_NE(screen->target(), nullptr);
  expectRect(targetBoxInScreen(screen->target(), screen), QRectF(16, 72, side, 712));
  expectRect(inScreen(screen->readout(), screen), QRectF(16 + side + 16, 72, 1168 - side - 16, 712));
}

TEST_F(ScreenTest, ATallWindowPutsTheReadoutAboveTheTarget) {
  open({}, {500, 900});
  const QRectF body(16, 72, 468, 812);
  expectRect(inScreen(screen->body(), screen), body);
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
      installTheme(window.get(), buildTheme(brightness));
      QCoreApplication::processEvents();
      const TargetView* t = screen->target();
      ASSERT_NE(t, nullptr);
      const QImage shown = screen->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      const QRect box = targetBoxInScreen(t, screen).toRect();
      const ColorsRef colors = ScoreboardColors::of(t);
      QImage free(shown.size(), QImage::Format_ARGB32_Premultiplied);
      free.fill(colors->background);
      {
        QPainter p(&free);
        p.translate(box.topLeft());
        TargetPainter{colors, std::nullopt, 1.0, std::nullopt}.paint(p, QSizeF(box.size()));
      }
      const QRect body = inScreen(screen->body(), screen).toRect();
      std::vector<QRect> around{QRect(0, body.top(), box.left(), body.height()),
                                QRect(0, body.bottom() + 1, shown.width(), shown.height() - body.bottom() - 1)};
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
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
          }
        }
      }
      EXPECT_LE(worst, 2);
      if (brightness == Brightness::light) {
        // Along the box's left edge, where the face does not reach it: the
        // shadow is there just outside, with no step from the last pixel
        // inside to the first outside.
        int darkest = 0, step = 0;
        const int light = colors->background.lightness();
        for (int y = box.top(); y <= box.bottom(); ++y) {
          const int inside = shown.pixelColor(box.left(), y).lightness();
          const int outside = shown.pixelColor(box.left() - 1, y).lightness();
          if (inside < light - 40) continue;  // the face
          darkest = std::max(darkest, light - outside);
          step = std::max(step, std::abs(inside - outside));
        }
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
  for (const Case& c : {Case{{1200, 388}, 1.0}, Case{{1200, 688}, 1.5}, Case{{1100, 1200}, 1.8}}) {
    SCOPED_TRACE(c.scale);
    open({}, c.window);
    EXPECT_DOUBLE_EQ(screen->readout()->values().scale, c.scale);
  }
}

TEST_F(ScreenTest, AKeptShotIsHiddenWhileNoHubIsConnectedAndDimmedWhileThePadIsSilent) {
  root->plugInHub();
  clock.advance(1s);
  root->send(5, 3);
  clock.advance(150ms);
  ASSERT_TRUE(screen->readout()->values().shot);
  EXPECT_EQ(screen->target()->framePainter().raw, 3);
  EXPECT_DOUBLE_EQ(screen->target()->framePainter().dim, 1.0);

  clock.advance(padSilenceLimit);
  EXPECT_EQ(screen->readout()->values().link, HubLink::waitingForPad);
  EXPECT_TRUE(screen->readout()->values().shot) << "a silent pad keeps the score on show";
  EXPECT_DOUBLE_EQ(screen->target()->framePainter().dim, 0.45);

  root->unplug();
  clock.flush();
  EXPECT_TRUE((**root).read(scoreboardProvider).shot) << "the state keeps the shot";
  EXPECT_FALSE(screen->readout()->values().shot);
  EXPECT_FALSE(screen->target()->framePainter().raw);

  (**root).readNotifier(settingsProvider)->setView(ScoreView::score);
  EXPECT_FALSE(screen->readout()->values().shot);
}

TEST_F(ScreenTest, TheLayoutSettingChoosesTheBody) {
  open({{"view", std::string("score")}});
  EXPECT_EQ(screen->target(), nullptr);
  expectRect(inScreen(screen->readout(), screen), QRectF(16, 72, 1168, 712));

  (**root).readNotifier(settingsProvider)->setView(ScoreView::target);
  ASSERT_NE(screen->target(), nullptr);
  EXPECT_TRUE(screen->target()->isVisible());
}

TEST_F(ScreenTest, FullScreenGivesTheBodyTheWholeScreenUnderAFloatingBar) {
  press(Qt::Key_F11);
  ASSERT_TRUE(fullScreenOn());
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
  EXPECT_EQ(root->fullScreen->requests, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ScreenTest, TheKeysWorkWhereverTheFocusIsInTheScreen) {
  auto* button = screen->topBar()->findChild<QAbstractButton*>("fullScreen");
  button->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), button);
  press(Qt::Key_F11);
  EXPECT_TRUE(fullScreenOn());
}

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
  QTest::mouseClick(screen->topBar()->findChild<QAbstractButton*>("about"), Qt::LeftButton);
  clock.flush();
  QCoreApplication::processEvents();
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  dialog->reject();
  clock.flush();
}

TEST_F(ScreenTest, ClearRemovesTheShotFromTheState) {
  root->plugInHub();
  clock.advance(1s);
  root->send(5, 3);
  clock.advance(150ms);
  ASSERT_TRUE((**root).read(scoreboardProvider).shot);
  auto* clear = screen->topBar()->findChild<QAbstractButton*>("clear");
  ASSERT_TRUE(clear->isEnabled());
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_FALSE((**root).read(scoreboardProvider).shot);
  EXPECT_FALSE(clear->isEnabled());
}

class OverlayTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    moveMouseOverBody();  // not resting on the bar
    press(Qt::Key_F11);
    ASSERT_TRUE(screen->barShown());
  }
  QWidget* barLayer() { return screen->findChild<QWidget*>("barLayer"); }
  bool pointerHidden() { return screen->cursor().shape() == Qt::BlankCursor; }
};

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
  clock.advance(ScoreboardScreen::fadeOut + FrameTween::framePeriod);
  EXPECT_FALSE(barLayer()->isVisible());

  moveMouseOverBody();
  EXPECT_TRUE(screen->barShown()) << "at once, with no fade";
  EXPECT_TRUE(barLayer()->isVisible());
  EXPECT_EQ(barLayer()->graphicsEffect(), nullptr);
  EXPECT_FALSE(pointerHidden());
}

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
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " after " + (c.focusedBefore ? c.focusedBefore : "-"));
    if (c.focusedBefore) {
      button(c.focusedBefore)->setFocus(Qt::TabFocusReason);
    } else {
      screen->setFocus(Qt::OtherFocusReason);
    }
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
    EXPECT_TRUE(fullScreenOn());
  }
}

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
  clock.advance(150ms + FrameTween::framePeriod);
  EXPECT_FALSE(barLayer()->isVisible());
}

TEST_F(OverlayTest, APointerRestingOnTheBarKeepsIt) {
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(barLayer(), &enter);
  clock.advance(10s);
  EXPECT_TRUE(screen->barShown());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(barLayer(), &leave);
  clock.advance(3s);
  EXPECT_FALSE(screen->barShown());
}

TEST_F(OverlayTest, AnOpenDialogKeepsTheBar) {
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
  const QPoint onBar(600, 36);
  ASSERT_TRUE(screen->topBar()->isAncestorOf(screen->childAt(onBar)) || screen->childAt(onBar) == screen->topBar());
  clock.advance(3s);
  EXPECT_FALSE(screen->topBar()->isAncestorOf(screen->childAt(onBar)));
  EXPECT_TRUE(screen->body()->isAncestorOf(screen->childAt(onBar)) || screen->childAt(onBar) == screen->body());
  clock.advance(1s);
  EXPECT_TRUE(screen->body()->isAncestorOf(screen->childAt(onBar)) || screen->childAt(onBar) == screen->body());
}

TEST_F(OverlayTest, LeavingFullScreenDropsTheOverlayAndItsTimer) {
  clock.advance(3s);
  ASSERT_FALSE(screen->barShown());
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

}  // namespace
}  // namespace zentik
