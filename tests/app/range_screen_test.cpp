// The screen with several lanes: the range's grid, a lane followed full
// size and back, by keyboard and pointer, in a real Qt window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "app/lane/lanes.h"
#include "app/service/full_screen.h"
#include "app/ui/scoreboard_screen.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/lane_grid.h"
#include "app/ui/widgets/status_line.h"
#include "app/ui/widgets/target_view.h"
#include "app/ui/widgets/top_bar.h"
#include "tests/support/scoreboard_root.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

// The second field is the serial by which a stored lane claims its Hub, so a frame pushed on hubB
// reaches lane 2 of `threeLanes`.
const DiscoveredPort hubA{"/dev/ttyACM0", "ZH-A"};
const DiscoveredPort hubB{"/dev/ttyACM1", "ZH-B"};
const DiscoveredPort hubC{"/dev/ttyACM2", "ZH-C"};

class RangeScreen : public testing::WidgetTest {
 protected:
  // Runs the lanes on the root before the screen is built from it, so the screen starts on lanes
  // already in place. An empty `stored` gives the default settings, as the second test uses.
  void open(std::map<std::string, testing::MemoryPreferencesStore::Value> stored) {
    root = std::make_unique<testing::ScoreboardRoot>(std::move(stored));
    lanes = runLanes(**root);
    window = std::make_unique<QWidget>();
    window->setWindowTitle("Zentik Scoreboard");
    installTheme(window.get(), buildTheme(Brightness::light));
    screen = new ScoreboardScreen(**root, window.get());
    window->resize(1280, 720);
    screen->setGeometry(0, 0, 1280, 720);
    window->show();
    QCoreApplication::processEvents();
  }
  // The order matters: the window takes the screen with it while the root it reads from still
  // exists, then the lanes' subscription ends, and the root goes last. `screen` dangles from the
  // first line on.
  void TearDown() override {
    window.reset();
    lanes.cancel();
    root.reset();
    clock.flush();
  }

  // Searches from the newest transport back and skips closed ones, because a line that was lost
  // and came back has a second transport for the same port. Null if none is open.
  std::shared_ptr<testing::FakeTransport> transportOf(const DiscoveredPort& port) {
    const auto& all = root->transports->created();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if ((*it)->port() == port && (*it)->isOpen()) return *it;
    }
    return nullptr;
  }
  // The count must move on for each shot of one Hub, as 14 then 15 below. The gap afterwards keeps
  // two calls from falling together in virtual time. A failed assertion leaves only this helper,
  // and the calling test goes on.
  void shoot(const DiscoveredPort& port, std::uint32_t count, int raw) {
    auto t = transportOf(port);
    ASSERT_TRUE(t) << port.path;
    t->push(encodeHubFrame(count, raw));
    clock.flush();
    clock.advance(hubFrameGap);
  }
  // The key goes to the widget that has the focus, so a test also checks where the focus is. With
  // none, the screen itself gets it.
  void press(int key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : screen;
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    clock.flush();
  }
  // Null while a lane is shown full size, since there is no grid then, and for a lane without a
  // tile. Ask again after each return to the grid and keep no pointer across it.
  LaneTile* tileOf(LaneNumber n) {
    if (!screen->grid()) return nullptr;
    for (LaneTile* t : screen->grid()->tiles()) {
      if (t->values().number == n) return t;
    }
    return nullptr;
  }

  std::unique_ptr<testing::ScoreboardRoot> root;
  Subscription lanes;
  std::unique_ptr<QWidget> window;
  // Owned by the window, so it is not deleted here.
  ScoreboardScreen* screen = nullptr;
};

// Lane 1 names no Hub; the test gives ZH-A as the preferred serial instead. Only lane 2 has both a
// name and a shooter, which later make up the window title "Nord, Anna".
const std::string threeLanes =
    R"([{"lane":1,"name":"Lane 1"},{"lane":2,"name":"Nord","shooter":"Anna","hub":"ZH-B"},{"lane":3,"hub":"ZH-C"}])";

TEST_F(RangeScreen, TheGridShowsEveryLaneAndATileOpensToTheLanesScreenAndEscLeadsBack) {
  open({{"preferredHubSerial", std::string("ZH-A")}, {"lanes", threeLanes}});
  root->discovery->setPorts({hubA, hubB, hubC});
  clock.advance(1s);
  // Three ports are plugged in but only this Hub sends a frame, so the notice counts one live lane
  // of three.
  shoot(hubB, 14, 5);
  ASSERT_NE(screen->grid(), nullptr);
  EXPECT_EQ(screen->lane(), std::nullopt);
  ASSERT_EQ(screen->grid()->tiles().size(), 3u);
  EXPECT_EQ(tileOf(2)->values().name, "Nord");
  EXPECT_EQ(tileOf(2)->values().shot->raw, 5);
  EXPECT_EQ(tileOf(1)->values().shot, std::nullopt) << "lane 2's shot is lane 2's alone";
  EXPECT_EQ(screen->topBar()->values().kind, BarKind::range);
  EXPECT_EQ(screen->topBar()->values().notice->text, "3 lanes, 1 live");
  ASSERT_NE(screen->target(), nullptr);
  EXPECT_FALSE(screen->target()->isVisible()) << "no lane's big target behind the grid, in full screen neither";
  (**root).readNotifier(fullScreenProvider)->set(true);
  // The provider's change reaches the widgets only when the queued work has run, so the flush
  // comes before the check.
  clock.flush();
  EXPECT_FALSE(screen->target()->isVisible());
  (**root).readNotifier(fullScreenProvider)->set(false);
  clock.flush();

  // By keyboard alone: to lane 2, open it, and back.
  tileOf(1)->setFocus();
  press(Qt::Key_Right);
  ASSERT_EQ(QApplication::focusWidget(), tileOf(2));
  press(Qt::Key_Return);
  EXPECT_EQ(screen->lane(), 2);
  EXPECT_TRUE(screen->target()->isVisible());
  EXPECT_EQ(screen->grid(), nullptr);
  EXPECT_EQ(screen->topBar()->values().kind, BarKind::laneOfRange);
  EXPECT_EQ(window->windowTitle(), "Nord, Anna \u2013 Zentik Scoreboard");
  EXPECT_EQ(screen->topBar()->findChild<StatusLine*>("status")->text(), "Nord, Anna \u00b7 Pad connected")
      << "the hall's screen says whose shots it shows";
  // Sent while lane 2 fills the screen and no tile exists; the 7 must still be on its tile after
  // Esc.
  shoot(hubB, 15, 7);
  EXPECT_EQ(screen->topBar()->values().holdsShot, true);
  press(Qt::Key_Escape);
  EXPECT_EQ(screen->lane(), std::nullopt);
  EXPECT_EQ(window->windowTitle(), "Zentik Scoreboard");
  EXPECT_EQ(QApplication::focusWidget(), tileOf(2)) << "the keys are back on the lane left";
  EXPECT_EQ(tileOf(2)->values().shot->raw, 7) << "the tile kept up meanwhile";

  // And by pointer, through the bar's way back.
  QTest::mouseClick(tileOf(3), Qt::LeftButton);
  clock.flush();
  EXPECT_EQ(screen->lane(), 3);
  auto* back = screen->topBar()->findChild<QAbstractButton*>("backToRange");
  ASSERT_TRUE(back && back->isVisible());
  QTest::mouseClick(back, Qt::LeftButton);
  clock.flush();
  EXPECT_EQ(screen->lane(), std::nullopt);
}

TEST_F(RangeScreen, ASecondHubWhileOneLaneIsWatchedLeavesThatLaneOnScreenWithTheWayToTheRange) {
  open({});
  root->discovery->setPorts({hubA});
  clock.advance(1s);
  // With nothing stored there is a single lane, so the screen opens on it and the bar offers no
  // way to a range.
  shoot(hubA, 1, 3);
  EXPECT_EQ(screen->lane(), 1);
  EXPECT_EQ(screen->topBar()->values().kind, BarKind::lane);
  root->discovery->setPorts({hubA, hubB});
  clock.advance(1s);
  // The arrival notice is the way a plugged Hub is heard while every lane
  // is connected; the fake root has no watch, so lane 1's reconnection
  // scan stands in: a lost line that comes back.
  transportOf(hubA)->disconnect();
  clock.advance(1s);
  // Needs the transport made by the reconnection, as the first one for this port is closed by now.
  shoot(hubA, 2, 3);
  clock.flush();
  // The second lane is already in the settings here, yet the bar changes only with the first frame
  // from hubB below.
  ASSERT_EQ((**root).read(settingsProvider).lanes.size(), 2u);
  EXPECT_EQ(screen->topBar()->values().kind, BarKind::lane) << "no second lane shown before its Hub answers";
  shoot(hubB, 1, 4);
  EXPECT_EQ(screen->lane(), 1) << "the lane watched stays on screen";
  EXPECT_EQ(screen->topBar()->values().kind, BarKind::laneOfRange);
  press(Qt::Key_Escape);
  ASSERT_NE(screen->grid(), nullptr);
  EXPECT_EQ(screen->grid()->tiles().size(), 2u);
}

}  // namespace
}  // namespace zentik
