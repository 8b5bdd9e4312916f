/*
 * Drives the lane grid and its tiles the way users meet them: by keyboard, mouse, screen reader
 * and rendered pixels. Two table tests check the plain functions behind the grid's shape and a
 * tile's spoken reading. The others share a fixture whose callbacks append a line of text to
 * `calls`, so a test compares that list to learn what was asked, of which lane and in which order.
 * Tests that look at colours set the lanes and theme first, let virtual time run past the new-shot
 * animation, and only then sample the picture.
 */
#include "app/ui/widgets/lane_grid.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/theme.h"
#include "app/ui/widgets/target_drawing.h"
#include "app/ui/widgets/target_view.h"
#include "tests/support/lane_values.h"
#include "tests/support/menu_picking.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

// The wall time is a constant, so two shots made from the same arguments are alike and a lane
// passed twice carries the same values.
Shot shotAt(int raw, std::int64_t number, std::int64_t count) {
  return Shot{number, count, raw, TargetZone::fromRaw(raw), WallTime(std::chrono::seconds(1'700'000'000))};
}

// A lane with a series total beside its shot.
LaneTileValues lane(int number, HubLink link = HubLink::live, std::optional<Shot> shot = std::nullopt,
                    QString shooter = {}) {
  // The shot is moved into the values, so the total must be taken from `v.shot`. Raw 6 scores 2,
  // which gives a series total of 22; a lane without a shot gets no total here.
  LaneTileValues v = testing::laneValues(number, link, std::move(shot), std::move(shooter));
  if (v.shot) v.seriesTotal = v.shot->score() + 20;
  return v;
}

::testing::AssertionResult near(const QColor& got, const QColor& want, int tolerance) {
  // The distance is the largest difference in one channel, not a sum: (10, 20, 30) against (12,
  // 20, 25) is 5 apart.
  const int d = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                          std::abs(got.blue() - want.blue())});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got.name().toStdString() << ", want " << want.name().toStdString();
}

TEST(LaneGridShape, SuitsTheCountAndTheSpace) {
  // The width loses 16 on both sides and the height loses 72 above and 16 below, the same figures
  // HallSizedGridsInBothThemes lays its grids out with.
  const QSizeF tv(1888, 992);       // 1920 x 1080 less the bar and the insets
  const QSizeF laptop(1248, 632);   // 1280 x 720 likewise
  const QSizeF portrait(1048, 1816);
  // Shapes are columns by rows. The space decides as well as the count: eight lanes are 4 x 2 on
  // the wide screens, 2 x 4 in portrait, and 3 x 3 with one cell left over in 1400 x 1050. No
  // lanes give 0 x 0.
  const struct {
    int count;
    QSizeF area;
    GridShape shape;
  } cases[] = {
      {0, tv, {0, 0}},      {1, tv, {1, 1}},      {2, tv, {2, 1}},      {3, tv, {3, 1}},
      {4, tv, {2, 2}},      {5, tv, {3, 2}},      {6, tv, {3, 2}},      {7, tv, {4, 2}},
      {8, tv, {4, 2}},      {9, tv, {3, 3}},      {12, tv, {4, 3}},     {2, laptop, {2, 1}},
      {4, laptop, {2, 2}},  {8, laptop, {4, 2}},  {8, {1400, 1050}, {3, 3}},
      {2, portrait, {1, 2}}, {4, portrait, {2, 2}}, {6, portrait, {2, 3}}, {8, portrait, {2, 4}},
      {9, portrait, {3, 3}},
  };
  for (const auto& c : cases) {
    const GridShape got = laneGridShape(c.count, c.area);
    EXPECT_EQ(got, c.shape) << c.count << " lanes in " << c.area.width() << " x " << c.area.height() << ": got "
                            << got.columns << " x " << got.rows;
  }
}

TEST(LaneTileReading, NamesTheLaneTheShooterAndTheShot) {
  // The direction is left out where the zone has none, as for raw 18. A lane waiting for its pad
  // keeps its last shot in the reading, while a searching one reads only as having no Hub.
  const struct {
    LaneTileValues values;
    const char* reading;
  } cases[] = {
      {lane(2, HubLink::live, shotAt(6, 14, 40), "Anna"), "Lane 2, Anna: score 2, Left, shot 14"},
      {lane(2, HubLink::live, shotAt(12, 14, 40)), "Lane 2: score 3, Right, shot 14"},
      {lane(2, HubLink::live, shotAt(0, 3, 40)), "Lane 2: score 0, Centre, shot 3"},
      {lane(2, HubLink::live, shotAt(18, 7, 40)), "Lane 2: score 9, shot 7"},
      {lane(2, HubLink::live), "Lane 2: no shot yet"},
      {lane(2, HubLink::waitingForPad, shotAt(6, 14, 40)), "Lane 2: score 2, Left, shot 14, Pad not connected"},
      {lane(2, HubLink::waitingForPad), "Lane 2: no shot yet, Pad not connected"},
      {lane(2, HubLink::searching), "Lane 2: No Hub"},
      {lane(2, HubLink::searching, std::nullopt, "Anna"), "Lane 2, Anna: No Hub"},
  };
  for (const auto& c : cases) EXPECT_EQ(laneTileReading(c.values), c.reading);
  // The link is still `searching`, so this pins that the foreign device's text takes the place of
  // "No Hub" and is not added to it.
  LaneTileValues foreign = lane(4, HubLink::searching);
  foreign.foreignDeviceAttached = true;
  EXPECT_EQ(laneTileReading(foreign), "Lane 4: Device not recognised");
}

// A grid in a themed window, a button before it in the Tab chain, on virtual time.
class LaneGridTest : public testing::WidgetTest {
 protected:
  // The window must be active before a test starts: Qt gives keyboard focus only within the active
  // window, and the focus checks go through QApplication::focusWidget().
  void SetUp() override {
    window.resize(1280, 720);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    before = new QPushButton("Before", &window);
    column->addWidget(before);
    // The callbacks only record and never change the grid, so a lane "removed" in a test stays
    // until the next setLanes(). The shooter is bracketed to make an empty one visible, as in
    // "shooter 3 []".
    grid = new LaneGrid(
        LaneTileActions{
            .onOpen = [this](int lane) { calls.push_back("open " + std::to_string(lane)); },
            .onRename =
                [this](int lane, const QString& n) {
                  calls.push_back("rename " + std::to_string(lane) + " " + n.toStdString());
                },
            .onShooter =
                [this](int lane, const QString& s) {
                  calls.push_back("shooter " + std::to_string(lane) + " [" + s.toStdString() + "]");
                },
            .onToggleSound = [this](int lane) { calls.push_back("sound " + std::to_string(lane)); },
            .onRemove = [this](int lane) { calls.push_back("remove " + std::to_string(lane)); },
        },
        &window);
    column->addWidget(grid, 1);
    setTheme(Brightness::light);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void setTheme(Brightness b) { installTheme(&window, buildTheme(b)); }

  // The index is the place in the grid, not the lane's number: with lanes 1, 3 and 4 set, tile(1)
  // is lane 3. An index out of range throws.
  LaneTile* tile(int index) { return grid->tiles().at(static_cast<std::size_t>(index)); }
  LaneTile* focused() { return dynamic_cast<LaneTile*>(QApplication::focusWidget()); }
  // Gives -1 when the focus is on something other than a tile, such as the button, or nowhere; the
  // cast in focused() yields null for both.
  int focusedLane() { return focused() ? focused()->values().number : -1; }

  QImage renderAtRest() {
    // Goes past the end of the new-shot animation, so colours are sampled at their final values
    // and not partway through a fade.
    clock.advance(newShotAnimationLength + 100ms);
    // The fixed format makes a pixel one 32-bit QRgb, which the raw scan in
    // HallSizedGridsInBothThemes depends on when it casts the scan lines.
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  QWidget window;
  QPushButton* before = nullptr;
  LaneGrid* grid = nullptr;
  std::vector<std::string> calls;
};

TEST_F(LaneGridTest, ArrowsMoveBetweenTilesInGridOrderAndEnterOrAClickOpens) {
  // Five lanes in 3 x 2, numbered unlike their places.
  grid->setLanes({lane(1), lane(2), lane(3), lane(5), lane(7)});
  // The places are 1 2 3 above 5 7, with the sixth cell empty. The steps below depend on this
  // shape, so another one ends the test here.
  ASSERT_EQ(grid->shape(), (GridShape{3, 2}));
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_EQ(focusedLane(), 1);
  // The steps run on from one another, starting at lane 1. Moves stop at the edges instead of
  // wrapping: Left on 5 stays on 5 and does not go to 3. The last step ends on lane 7, which the
  // Return and Enter presses after the loop expect.
  const struct {
    Qt::Key key;
    int lane;
  } steps[] = {
      {Qt::Key_Left, 1}, {Qt::Key_Up, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 3}, {Qt::Key_Right, 3},
      {Qt::Key_Down, 7},  // under the short last row's end: its last tile
      {Qt::Key_Down, 7}, {Qt::Key_Left, 5}, {Qt::Key_Left, 5}, {Qt::Key_Up, 1}, {Qt::Key_End, 7},
      {Qt::Key_Home, 1}, {Qt::Key_Down, 5}, {Qt::Key_Right, 7},
  };
  for (const auto& s : steps) {
    QTest::keyClick(QApplication::focusWidget(), s.key);
    EXPECT_EQ(focusedLane(), s.lane) << QKeySequence(s.key).toString().toStdString();
  }
  QTest::keyClick(focused(), Qt::Key_Return);
  QTest::keyClick(focused(), Qt::Key_Enter);
  EXPECT_EQ(calls, (std::vector<std::string>{"open 7", "open 7"}));

  // The grid is one stop of the Tab chain, and it comes back to the tile left.
  QTest::keyClick(focused(), Qt::Key_Tab);
  // The window has just two Tab stops, the button and the grid, so Tab from a tile wraps round to
  // the button without visiting the other tiles.
  EXPECT_EQ(QApplication::focusWidget(), before);
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_EQ(focusedLane(), 7);

  // Start afresh, so that the lists below hold only the mouse click and the accessible press.
  calls.clear();
  QTest::mouseClick(tile(1), Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"open 2"}));
  // A screen reader's press opens too.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tile(2));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_TRUE(a->state().focusable);
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(calls, (std::vector<std::string>{"open 2", "open 3"}));
}

TEST_F(LaneGridTest, TheFocusedTileWearsARingInTheAccentColour) {
  grid->setLanes({lane(1), lane(2)});
  // Samples a point 2 pixels in from the left edge at half height, where the ring runs and the
  // tile's contents do not get in the way.
  const auto ringAt = [&](LaneTile* t) { return t->grab().toImage().pixelColor(2, t->height() / 2); };
  // Taken before the focus is set, to show that the accent colour comes with the focus and is not
  // there already.
  const QColor unfocused = ringAt(tile(0));
  tile(0)->setFocus();
  // Presence is checked within 8 and absence beyond 40, so a colour in between passes as neither.
  EXPECT_TRUE(near(ringAt(tile(0)), ScoreboardColors::light()->accent, 8));
  EXPECT_FALSE(near(unfocused, ScoreboardColors::light()->accent, 40));
  EXPECT_FALSE(near(ringAt(tile(1)), ScoreboardColors::light()->accent, 40));
}

TEST_F(LaneGridTest, TilesFollowTheirLanesAndOnlyAChangedLaneIsTouched) {
  grid->setLanes({lane(1), lane(2), lane(3)});
  // A copy of the pointers, so the comparisons below are about the same widget objects being kept,
  // not about equal contents.
  std::vector<LaneTile*> was = grid->tiles();
  testing::PaintCounter painted;
  was[0]->face()->installEventFilter(&painted);
  grid->setLanes({lane(1), lane(2), lane(3, HubLink::live, shotAt(1, 1, 1))});
  // Repaints asked for with update() wait for the event loop. Without this the count could be 0
  // simply because nothing had been delivered yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->tiles(), was);
  EXPECT_EQ(painted.paints, 0);
  // Lane 2 leaves and lane 4 arrives, so lane 3 moves from the third place to the second. It must
  // bring its own widget along: tile(1) is the old was[2].
  grid->setLanes({lane(1), lane(3, HubLink::live, shotAt(1, 1, 1)), lane(4)});
  ASSERT_EQ(grid->tiles().size(), 3U);
  EXPECT_EQ(tile(0), was[0]);
  EXPECT_EQ(tile(1), was[2]);
  EXPECT_EQ(tile(2)->values().number, 4);
  EXPECT_EQ(grid->shape(), (GridShape{3, 1}));
  // Each tile is named by its reading.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tile(1));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), "Lane 3: score 1, Top, shot 1");
}

TEST_F(LaneGridTest, TheMenuCallsBackWithTheLane) {
  grid->setLanes({lane(1), lane(3, HubLink::searching)});
  LaneTile* live = tile(0);
  LaneTile* noHub = tile(1);
  // Flattens a menu to its texts, skipping separators and marking a checked entry, so that one
  // comparison covers the order, the wording and the state.
  const auto entries = [](QMenu* m) {
    QStringList texts;
    for (QAction* a : m->actions())
      if (!a->isSeparator()) texts << a->text() + (a->isChecked() ? " [on]" : "");
    return texts;
  };

  // From the tile's button.
  QTest::mouseClick(noHub->findChild<QAbstractButton*>("laneMenu"), Qt::LeftButton);
  ASSERT_NE(noHub->openedMenu(), nullptr);
  // Lane 3 is searching, which is why "Remove lane" is offered; the same menu on the live lane
  // further down lacks it.
  EXPECT_EQ(entries(noHub->openedMenu()), (QStringList{"Lane name\u2026", "Shooter\u2026", "Sound", "Remove lane"}));
  testing::pickMenuEntry(noHub->openedMenu(), {"Remove lane"});
  // From the keyboard, on a lane with a Hub: no removing it.
  LaneTileValues sounding = lane(1);
  sounding.soundOn = true;
  // Lane 3 is passed again although its removal was picked, which keeps the tile held in `noHub`
  // in the grid for the shooter questions below.
  grid->setLanes({sounding, lane(3, HubLink::searching)});
  live->setFocus();
  QTest::keyClick(live, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_NE(live->openedMenu(), nullptr);
  EXPECT_EQ(entries(live->openedMenu()), (QStringList{"Lane name\u2026", "Shooter\u2026", "Sound [on]"}));
  testing::pickMenuEntry(live->openedMenu(), {"Sound"});
  EXPECT_EQ(calls, (std::vector<std::string>{"remove 3", "sound 1"}));
  calls.clear();

  // Names are asked for, trimmed; an empty lane name is refused, an empty shooter is none.
  const auto answer = [&](LaneTile* t, const QString& entry, const QString& text) {
    // Opens the menu, picks the entry, types the text and returns whether OK could be pressed. The
    // answer is accepted if so, and otherwise the dialog is rejected.
    t->openMenu(t->mapToGlobal(QPoint(10, 10)));
    testing::pickMenuEntry(t->openedMenu(), {entry});
    QInputDialog* dialog = t->openedDialog();
    // EXPECT and a plain return, because gtest's ASSERT macros return void and cannot be used in a
    // lambda that returns a bool.
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return false;
    auto* edit = dialog->findChild<QLineEdit*>();
    // Typing then replaces any text the dialog came up with instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    const bool enabled = ok->isEnabled();
    if (enabled) {
      QTest::mouseClick(ok, Qt::LeftButton);
    } else {
      dialog->reject();
    }
    return enabled;
  };
  EXPECT_TRUE(answer(live, "Lane name\u2026", "  Firing point 1 "));
  EXPECT_FALSE(answer(live, "Lane name\u2026", "   "));
  EXPECT_TRUE(answer(noHub, "Shooter\u2026", " Anna Berg "));
  EXPECT_TRUE(answer(noHub, "Shooter\u2026", "  "));
  // Four answers but three calls: the blank lane name left OK disabled, so nothing was reported
  // for it. The blank shooter is reported as an empty string.
  EXPECT_EQ(calls, (std::vector<std::string>{"rename 1 Firing point 1", "shooter 3 [Anna Berg]", "shooter 3 []"}));
}

TEST_F(LaneGridTest, TheLitZoneAndTheDotAreInTheThemesColours) {
  window.resize(1000, 500);
  const int raw = 13;  // a whole ring, 40 to 50 units from the centre
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    setTheme(b);
    const ColorsRef c = b == Brightness::light ? ScoreboardColors::light() : ScoreboardColors::dark();
    for (auto [link, dot] : {std::pair{HubLink::live, c->statusLive},
                             std::pair{HubLink::waitingForPad, c->statusWarning},
                             std::pair{HubLink::searching, c->statusIdle}}) {
      SCOPED_TRACE(::testing::Message() << (b == Brightness::light ? "light " : "dark ") << link);
      // A searching lane gets no shot, so its zone is unlit; the waiting lane keeps the shot, so
      // its zone is dimmed. The final check accepts both as not lit.
      const std::optional<Shot> shot = link == HubLink::searching ? std::nullopt : std::optional(shotAt(raw, 1, 9));
      grid->setLanes({lane(1, link, shot), lane(2)});
      const QImage image = renderAtRest();
      LaneTile* t = tile(0);
      // Layout positions are relative to the tile while the picture is of the whole window, so
      // each sample point is shifted by this origin.
      const QPoint origin = t->mapTo(&window, QPoint(0, 0));
      const LaneTileLayout l = layoutLaneTile(t->size());
      EXPECT_TRUE(near(image.pixelColor(origin + l.dot.center().toPoint()), dot, 2));

      // The ring at 12 o'clock, 45 units from the centre, in the hit gradient.
      const QRectF square = targetSquare(l.target);
      // Pixels per unit of the target drawing, which turns positions in the drawing into positions
      // in the tile at whatever size the layout gave it.
      const double unit = square.width() / targetDrawingSize;
      const QPointF inZone(square.left() + targetCentre * unit, square.top() + (targetCentre - 45) * unit);
      const QRectF zone = targetZoneBounds(raw);
      // The gradient runs down the zone's bounds. If those reach 50 units from the centre both
      // ways, the sample at 45 lies (50 - 45) / 100 = 0.05 of the way down, close to `hit`.
      const QColor lit = lerpColor(c->hit, c->hitShade, (targetCentre - 45 - zone.top()) / zone.height());
      const QColor got = image.pixelColor(origin + inZone.toPoint());
      if (link == HubLink::live) {
        EXPECT_TRUE(near(got, lit, 6));
      } else {
        EXPECT_FALSE(near(got, lit, 40)) << "dimmed or unlit";
      }
    }
  }
}

// Grids a hall sees: every tile inside the grid, a gap apart, its score
// legible from afar. ZENTIK_TEST_PNG=folder keeps the pictures to look at.
TEST_F(LaneGridTest, HallSizedGridsInBothThemes) {
  // Taken out of the layout so that the geometry set by hand below is not overwritten when the
  // window is resized.
  window.layout()->removeWidget(grid);
  before->hide();
  const QString names[] = {"Anna Berg", "", "Jonas Weber", "Mia Keller", "", "Lukas Braun", "Eva Roth", ""};
  for (QSize size : {QSize(1920, 1080), QSize(1280, 720), QSize(1080, 1920)}) {
    for (int count : {2, 4, 8}) {
      std::vector<LaneTileValues> lanes;
      for (int i = 0; i < count; ++i) {
        // With more than two lanes the last has no Hub, and the third waits for its pad. Four
        // lanes are thus live, live, waiting, searching; two are both live.
        const HubLink link = i == count - 1 && count > 2 ? HubLink::searching
                             : i == 2                    ? HubLink::waitingForPad
                                                         : HubLink::live;
        std::optional<Shot> shot;
        // Lane 6 is live without a shot, to cover the empty tile. The raw values are spread over
        // the target: lanes 1 to 5 get 3, 10, 17, 24 and 6.
        if (link != HubLink::searching && i != 5) shot = shotAt((i * 7 + 3) % 25, 10 + i * 3, 50 + i);
        LaneTileValues v = lane(i + 1, link, shot, names[i]);
        v.soundOn = i == 0;
        lanes.push_back(v);
      }
      grid->setLanes(lanes);
      for (Brightness b : {Brightness::light, Brightness::dark}) {
        setTheme(b);
        window.resize(size);
        // Leaves 72 pixels free at the top. At 1920 x 1080 the grid is 1920 x 1008, and its
        // margins bring that down to 1888 x 992.
        grid->setGeometry(0, 72, size.width(), size.height() - 72);
        grid->setContentsMargins(16, 0, 16, 16);
        if (b == Brightness::dark) tile(0)->setFocus();
        const QImage image = renderAtRest();
        SCOPED_TRACE(::testing::Message() << count << " at " << size.width());
        const QRect area = grid->contentsRect();
        for (int i = 0; i < count; ++i) {
          const QRect r = tile(i)->geometry();
          EXPECT_TRUE(area.contains(r));
          // Skips the first tile of a row, whose predecessor is at the end of the row above.
          if (i % grid->shape().columns) {
            // QRect::right() is the last pixel inside, hence the extra 1: a tile covering 0 to 99
            // followed by one at 100 + gap gives exactly the gap.
            EXPECT_EQ(r.left() - tile(i - 1)->geometry().right() - 1, LaneGrid::gap);
          }
          // The score's numerals: at least a fifth of the tile high.
          if (tile(i)->values().shot && tile(i)->values().link == HubLink::live) {
            // The tile's geometry is relative to the grid, which starts 72 pixels down the window,
            // so the column is shifted into the picture's coordinates.
            const QRectF column = layoutLaneTile(r.size()).column.translated(r.topLeft() + QPoint(0, 72));
            const QColor ink = ScoreboardColors::of(grid)->foreground;
            // Raw pixels: the scan reads a million of them.
            auto isInk = [&ink](QRgb p) {
              return std::abs(qRed(p) - ink.red()) <= 10 && std::abs(qGreen(p) - ink.green()) <= 10 &&
                     std::abs(qBlue(p) - ink.blue()) <= 10;
            };
            // The first and last rows with ink. If none is found both stay at -1, the difference
            // is 0 and the height check fails.
            int top = -1, bottom = -1;
            for (int y = int(column.top()); y < int(column.bottom()); ++y) {
              const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
              // One ink pixel settles a row, and looking at every second pixel is enough to meet a
              // stroke of large numerals.
              for (int x = int(column.left()); x < int(column.right()); x += 2)
                if (isInk(line[x])) {
                  if (top < 0) top = y;
                  bottom = y;
                  break;
                }
            }
            // A tile 490 pixels high needs ink rows more than 98 apart.
            EXPECT_GT(bottom - top, r.height() / 5) << "lane " << i + 1;
          }
        }
        // Pictures are written only when the variable is set, under names like
        // lanes-8-1920x1080-dark.png. The folder must exist, since QImage::save creates none.
        if (const char* dir = std::getenv("ZENTIK_TEST_PNG")) {
          image.save(QDir(dir).filePath(QString("lanes-%1-%2x%3-%4.png")
                                            .arg(count)
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(b == Brightness::light ? "light" : "dark")));
        }
      }
    }
  }
}

}  // namespace
}  // namespace zentik
