// The session panel's parts on their own: its two list models, the quarters'
// compass and the panel with its totals, in a real window on the offscreen
// platform.

#include "app/ui/widgets/session_panel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <cmath>
#include <numbers>

#include "app/ui/theme.h"
#include "app/ui/widgets/quarter_compass.h"
#include "app/ui/widgets/session_list_models.h"
#include "tests/support/accessible_text.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// 2026-03-14 09:00:00 UTC, plus `s` seconds.
WallTime morning(int s) {
  return std::chrono::sys_days(std::chrono::year(2026) / 3 / 14) + std::chrono::hours(9) + seconds(s);
}

// Shots in these zones, a second apart from 09:00 UTC, taken where the clock
// was an hour ahead of UTC.
AppendLog<JournalEntry> shotsIn(const std::vector<int>& raws) {
  AppendLog<JournalEntry> log;
  std::int64_t n = 0;
  for (int raw : raws) {
    ++n;
    // Counts begin at 1 while times begin at offset 0, so shot 1 falls on 10:00:00 local time and
    // shot 4 on 10:00:03. The second number runs 40 ahead of the count: a row built from the wrong
    // one would read 44 where 4 is expected.
    log.push_back(JournalEntry{n, n + 40, OffsetTime{morning(static_cast<int>(n) - 1), minutes(60)}, raw, "Z1"});
  }
  return log;
}

QStringList cellsOf(const QAbstractItemModel& model, int row) {
  return model.data(model.index(row, 0), cellsRole).toStringList();
}
QString sentenceOf(const QAbstractItemModel& model, int row) {
  return model.data(model.index(row, 0), Qt::AccessibleTextRole).toString();
}

// --- the models -------------------------------------------------------------------

TEST(SessionListModels, ShotRowsAreTheSessionsShotsNewestFirstWithTheirTimeRingAndQuarter) {
  // Raw 0 is the centre, 6 and 12 lie in rings 2 and 3 and have a quarter, 13 lies in ring 4 and
  // has none. Without a quarter the cell stays as an empty string, so the columns keep their
  // places, while the sentence leaves that part out.
  ShotListModel model;
  // In fatal mode the tester aborts at the first signal or index that breaks the model rules. It
  // has to exist before the first change to follow it.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setShots(shotsIn({0, 6, 13, 12}));
  ASSERT_EQ(model.rowCount(), 4);
  const struct {
    int row;
    QStringList cells;
    QString sentence;
  } rows[] = {
      {0, {"4", "10:00:03", "3", "Right"}, "Shot 4, 10:00:03, ring 3, Right"},
      {1, {"3", "10:00:02", "4", ""}, "Shot 3, 10:00:02, ring 4"},
      {2, {"2", "10:00:01", "2", "Left"}, "Shot 2, 10:00:01, ring 2, Left"},
      {3, {"1", "10:00:00", "0", "Centre"}, "Shot 1, 10:00:00, ring 0, Centre"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(cellsOf(model, r.row), r.cells);
    EXPECT_EQ(sentenceOf(model, r.row), r.sentence);
  }
}

TEST(SessionListModels, TheTimeOfAShotIsItsTimeOfDayWhereItWasTaken) {
  // The offset is added before the time of day is cut out: 3723 s past 09:00 is 10:02:03 UTC, and
  // 60 minutes ahead gives 11:02:03. With -570 minutes the result has to wrap below midnight, and
  // the 999 ms are dropped, not rounded up.
  const struct {
    OffsetTime time;
    QString text;
  } cases[] = {
      {{morning(0), minutes(0)}, "09:00:00"},
      {{morning(3723), minutes(60)}, "11:02:03"},
      {{morning(0), minutes(-570)}, "23:30:00"},  // the day before, 9 h 30 behind
      {{morning(15 * 3600 - 1), minutes(0)}, "23:59:59"},
      {{morning(0) + std::chrono::milliseconds(999), minutes(0)}, "09:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(clockText(c.time), c.text);
}

TEST(SessionListModels, TheNextShotsOfASessionAreRowsOnTopAndAnotherSessionIsAReset) {
  ShotListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Both spies are in place before the first fill, so inserted[0] is the first two shots and
  // inserted[1] the two added later. The signal's arguments are parent, first and last row.
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  AppendLog<JournalEntry> session = shotsIn({5, 6});
  EXPECT_TRUE(model.setShots(session));
  AppendLog<JournalEntry> later = session;
  // Picked from a longer log so that count and time go on from the first two shots; a fresh
  // shotsIn({7}) would start again at shot 1.
  later.push_back(shotsIn({5, 6, 7})[2]);
  later.push_back(shotsIn({5, 6, 7, 8})[3]);
  EXPECT_TRUE(model.setShots(later));
  ASSERT_EQ(inserted.size(), 2);
  EXPECT_EQ(inserted[1][1].toInt(), 0);
  EXPECT_EQ(inserted[1][2].toInt(), 1) << "the two newest, on top";
  EXPECT_EQ(cellsOf(model, 0).front(), "4");
  EXPECT_TRUE(model.setShots(later)) << "the same again";
  EXPECT_EQ(inserted.size(), 2);
  EXPECT_EQ(reset.size(), 0);

  // The return value tells a continuation from a replacement: true while the rows shown stay
  // valid, also from empty to the first shots, false when the model was reset. The last step grows
  // from two shots to three, so length alone cannot decide it.
  EXPECT_FALSE(model.setShots({})) << "New session";
  EXPECT_EQ(reset.size(), 1);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(model.setShots(shotsIn({5, 6}))) << "the new session's first shots";
  EXPECT_FALSE(model.setShots(shotsIn({1, 2, 3}))) << "another session, longer than the last";
  EXPECT_EQ(reset.size(), 2);
}

TEST(SessionListModels, SeriesRowsForEachSeriesSizeNewestFirstTheOneFillingUpMarked) {
  // Twelve shots: rings 0, 1, 2, 3 and then ring 4 eight times.
  std::vector<int> raws{0, 1, 5, 9};
  // Raw 13 is ring 4. In fives the totals are 0+1+2+3+4 = 10, then 5 x 4 = 20, then 8 for two
  // shots; in tens 6 + 6 x 4 = 30, then 8; in twenties 6 + 8 x 4 = 38.
  raws.insert(raws.end(), 8, 13);
  const struct {
    int size;
    std::vector<QStringList> rows;  // newest first
    std::vector<bool> filling;
  } cases[] = {
      {5, {{"3", "2/5", "8", "0"}, {"2", "5/5", "20", "0"}, {"1", "5/5", "10", "1"}}, {true, false, false}},
      {10, {{"2", "2/10", "8", "0"}, {"1", "10/10", "30", "1"}}, {true, false}},
      {20, {{"1", "12/20", "38", "1"}}, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    SeriesListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setStats(SessionStats::of(shotsIn(raws).items(), c.size), false);
    ASSERT_EQ(model.rowCount(), static_cast<int>(c.rows.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
      EXPECT_EQ(cellsOf(model, row), c.rows[static_cast<std::size_t>(row)]);
      EXPECT_EQ(model.data(model.index(row, 0), fillingRole).toBool(), c.filling[static_cast<std::size_t>(row)]);
    }
  }
  SeriesListModel model;
  model.setStats(SessionStats::of(shotsIn(raws).items(), 10), false);
  EXPECT_EQ(sentenceOf(model, 0), "Series 2, 2 of 10 shots, ring total 8, 0 centre hits");
  EXPECT_EQ(sentenceOf(model, 1), "Series 1, 10 shots, ring total 30, 1 centre hit");
}

TEST(SessionListModels, ASeriesFillingUpChangesItsRowAndTheNextBeginsOnTop) {
  SeriesListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  SessionStats stats(5);
  // Set before the spies exist, so that the start of the session is not counted among the signals
  // below.
  model.setStats(stats, false);  // a new session, in series of five
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  // Four times ring 4 makes 16 and brings the first row. The centre hit after it adds 0 to the
  // total, so the same row still shows 16 and must be reported as changed, not inserted.
  for (int i = 0; i < 4; ++i) stats.add(13);
  model.setStats(stats, true);
  stats.add(0);  // the first series full
  model.setStats(stats, true);
  EXPECT_EQ(cellsOf(model, 0), (QStringList{"1", "5/5", "16", "1"}));
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_EQ(changed.back()[0].toModelIndex().row(), 0);
  // Raw 24 is ring 15. As the sixth shot in series of five it opens series 2, which is the second
  // insertion, and the full series moves down to row 1.
  stats.add(24);  // the second begins
  model.setStats(stats, true);
  EXPECT_EQ(inserted.size(), 2);
  EXPECT_EQ(cellsOf(model, 0), (QStringList{"2", "1/5", "15", "0"}));
  EXPECT_EQ(cellsOf(model, 1), (QStringList{"1", "5/5", "16", "1"}));
  EXPECT_EQ(reset.size(), 0);

  // The flag true does not keep the rows here: the same six raws in tens make one series, 4 x 4 +
  // 0 + 15 = 31, so the old rows no longer fit.
  model.setStats(SessionStats::of(shotsIn({13, 13, 13, 13, 0, 24}).items(), 10), true);
  EXPECT_EQ(reset.size(), 1) << "another series size cuts the session anew";
  EXPECT_EQ(cellsOf(model, 0), (QStringList{"1", "6/10", "31", "1"}));
}

// --- the compass ------------------------------------------------------------------

TEST(QuarterCompass, TheLeanIsTheMeanOfTheHitsAsStepsTowardsTheirQuarters) {
  const double r = 1 / std::numbers::sqrt2;
  // A hit counts as a unit step, with y growing downwards, and the sum is divided by the number of
  // hits. For {1, 3, 4, 2} that is x = (2 - 3) / 10 = -0.1 and y = (4 - 1) / 10 = 0.3. No hits, or
  // steps that cancel out, have no direction, so the result is empty and not a zero vector.
  const struct {
    QuarterHits hits;  // top, left, bottom, right
    std::optional<QPointF> lean;
  } cases[] = {
      {{0, 0, 0, 0}, std::nullopt},
      {{4, 0, 0, 0}, QPointF(0, -1)},
      {{0, 0, 0, 1}, QPointF(1, 0)},
      {{2, 2, 2, 2}, std::nullopt},  // balanced
      {{3, 0, 3, 0}, std::nullopt},
      {{0, 5, 5, 0}, QPointF(-0.5, 0.5)},  // a flinch, low and left
      {{1, 3, 4, 2}, QPointF(-0.1, 0.3)},
  };
  for (const auto& c : cases) {
    const auto lean = quarterLean(c.hits);
    ASSERT_EQ(lean.has_value(), c.lean.has_value());
    if (!lean) continue;
    EXPECT_NEAR(lean->x(), c.lean->x(), 1e-9);
    EXPECT_NEAR(lean->y(), c.lean->y(), 1e-9);
  }
  // An even split between two neighbouring quarters gives (-0.5, 0.5), whose length is the root of
  // 0.5, about 0.707, and not 1.
  EXPECT_NEAR(std::hypot(quarterLean({0, 5, 5, 0})->x(), quarterLean({0, 5, 5, 0})->y()), r, 1e-9);
}

class CompassPictureTest : public testing::WidgetTest {};

TEST_F(CompassPictureTest, TheMostHitQuarterIsTheDeepestAndTheArrowPointsWhereTheHitsLean) {
  const QSize size(240, 260);
  for (const ColorsRef& colors : {ScoreboardColors::light(), ScoreboardColors::dark()}) {
    SCOPED_TRACE(colors == ScoreboardColors::light() ? "light" : "dark");
    const QColor card = buildTheme(colors == ScoreboardColors::light() ? Brightness::light : Brightness::dark)
                            .scheme.surfaceContainer;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(card);
    const QuarterCompassPainter compass{colors, {1, 6, 3, 0}, 1.0};
    {
      // The inner block ends the painter before the pixels are read.
      QPainter p(&image);
      compass.paint(p, QSizeF(size));
    }
    const auto dial = compass.dial(QSizeF(size));
    const QPointF centre = dial.first;
    const double radius = dial.second;
    ASSERT_GT(radius, 40);
    // 0 degrees gives (0, -1), straight up, and 90 gives (1, 0), to the right; `fraction` is the
    // share of the radius.
    auto at = [&](double degrees, double fraction) {  // clockwise from 12 o'clock
      const double a = degrees * std::numbers::pi / 180;
      return image.pixelColor(
          (centre + QPointF(std::sin(a), -std::cos(a)) * radius * fraction).toPoint());
    };
    // The difference has no sign, so the same comparison holds whether a deeper colour is darker
    // or lighter than the card.
    auto distance = [&](const QColor& c) {
      return std::abs(c.red() - card.red()) + std::abs(c.green() - card.green()) + std::abs(c.blue() - card.blue());
    };
    // Off the arrow's way: the quarters' middles, 60 % out, a little aside.
    const int top = distance(at(15, 0.6)), left = distance(at(285, 0.6)), bottom = distance(at(165, 0.6)),
              right = distance(at(75, 0.6));
    // The samples lie 15 degrees beside the middles at 0, 270, 180 and 90. With hits of 1, 6, 3
    // and 0 the depth has to fall strictly from left to bottom to top to right.
    EXPECT_GT(left, bottom);
    EXPECT_GT(bottom, top);
    EXPECT_GT(top, right);
    // Lean (-6, 2) / 10: to the left and a little down; the arrow is drawn
    // in the foreground colour along it, and nothing of it the other way.
    const double towards = std::atan2(-0.6, -0.2) * 180 / std::numbers::pi;  // clockwise from 12
    // With x first and y negated, atan2 measures clockwise from the top: the lean (-0.6, 0.2)
    // gives about -108 degrees. The opposite point, at about 72, lies in the quarter without hits.
    EXPECT_LT(std::abs(at(towards, 0.35).lightness() - colors->foreground.lightness()), 30);
    EXPECT_GT(std::abs(at(towards + 180, 0.35).lightness() - colors->foreground.lightness()), 30);
  }
}

TEST_F(CompassPictureTest, TheCompassIsAFigureNamedByItsCounts) {
  QWidget window;
  installTheme(&window, buildTheme(Brightness::light));
  auto* compass = new QuarterCompass(&window);
  compass->setHits({3, 1, 0, 2});
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(compass);
  EXPECT_EQ(node->role(), QAccessible::Graphic);
  EXPECT_EQ(node->text(QAccessible::Name), "Quarters of rings 1 to 3: top 3, left 1, bottom 0, right 2");
}

// --- the panel --------------------------------------------------------------------

class SessionPanelTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    // The theme is on the window before the panel is made as its child. No layout manages the
    // panel, so its geometry is set by hand, here to the tall shape.
    installTheme(&window, buildTheme(Brightness::dark));
    panel = new SessionPanel(&window);
    window.resize(420, 700);
    panel->setGeometry(0, 0, 420, 700);
    window.show();
    QCoreApplication::processEvents();
  }
  void show(const std::vector<int>& raws, int seriesSize = 10) {
    const AppendLog<JournalEntry> shots = shotsIn(raws);
    panel->setValues({shots, SessionStats::of(shots.items(), seriesSize)});
    // Lets posted layout work finish before a test reads geometry or names.
    QCoreApplication::processEvents();
  }
  // Searches the panel's accessible tree, not its object names. Null when nothing carries the name
  // or when the object behind the node is not a widget.
  QWidget* widgetNamed(const QString& name) {
    QAccessibleInterface* node = testing::findNamed(panel, name);
    return node ? qobject_cast<QWidget*>(node->object()) : nullptr;
  }

  QWidget window;
  SessionPanel* panel = nullptr;
};

// Ring 0 is the centre, so the lowest ring is the best. Raws 16, 0, 24 and 9 are rings 7, 0, 15
// and 3: 25 / 4 = 6.25, shown as 6.3. Without shots there is no mean to take, and the three ring
// figures read "none".
TEST_F(SessionPanelTest, TheTotalsAreReadOutForATableOfSessions) {
  const struct {
    const char* what;
    std::vector<int> raws;
    QStringList totals;  // shots, centre hits, average, best, worst
  } cases[] = {
      {"empty", {}, {"Shots 0", "Centre hits 0", "Average ring none", "Best ring none", "Worst ring none"}},
      {"one centre hit", {0}, {"Shots 1", "Centre hits 1", "Average ring 0.0", "Best ring 0", "Worst ring 0"}},
      {"halves round up", {9, 13}, {"Shots 2", "Centre hits 0", "Average ring 3.5", "Best ring 3", "Worst ring 4"}},
      {"best lowest, worst highest",
       {16, 0, 24, 9},
       {"Shots 4", "Centre hits 1", "Average ring 6.3", "Best ring 0", "Worst ring 15"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.raws);
    for (const QString& total : c.totals) {
      QAccessibleInterface* node = testing::findNamed(panel, total);
      ASSERT_NE(node, nullptr) << total.toStdString();
      EXPECT_EQ(node->role(), QAccessible::StaticText);
    }
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(panel)->text(QAccessible::Name), "Session");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(panel)->role(), QAccessible::Pane);
}

TEST_F(SessionPanelTest, TallItStacksItsPartsAndWideItSetsThemSideBySide) {
  show({0, 1, 2});
  // Mapped to the panel's coordinates, so that parts at different depths of the widget tree can be
  // compared.
  auto box = [&](QWidget* w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
  QWidget* shotsTotal = widgetNamed("Shots 3");
  ASSERT_NE(shotsTotal, nullptr);
  const QRect totals = box(shotsTotal);
  ASSERT_FALSE(panel->isWide());
  QRect compass = box(panel->compass()), series = box(panel->seriesList()), shots = box(panel->shotList());
  // QRect::bottom() is the last row inside the rectangle, so parts that touch pass and an overlap
  // of more than one row fails.
  EXPECT_GE(compass.top(), totals.bottom());
  EXPECT_GE(series.left(), compass.right()) << "the series beside the quarters";
  EXPECT_GE(shots.top(), series.bottom()) << "the shots below them";
  EXPECT_GT(shots.height(), series.height()) << "the shots have the most room";

  window.resize(1100, 300);
  panel->setGeometry(0, 0, 1100, 300);
  QCoreApplication::processEvents();
  ASSERT_TRUE(panel->isWide());
  compass = box(panel->compass()), series = box(panel->seriesList()), shots = box(panel->shotList());
  EXPECT_GE(series.left(), compass.right());
  EXPECT_GE(shots.left(), series.right());
  EXPECT_EQ(series.top(), shots.top());
}

TEST_F(SessionPanelTest, TenThousandShotsScrollPixelByPixelFromTheNewestToTheFirst) {
  std::vector<int> raws(10'000);
  // The raws run through 0 to 24 again and again. The newest shot has i = 9999, so raw 24 and ring
  // 15, and lies 9999 s, or 2 h 46 min 39 s, past 10:00:00.
  for (std::size_t i = 0; i < raws.size(); ++i) raws[i] = static_cast<int>(i % 25);
  show(raws);
  QListView* list = panel->shotList();
  ASSERT_EQ(list->model()->rowCount(), 10'000);
  EXPECT_TRUE(list->uniformItemSizes());
  const int rowHeight = list->visualRect(list->model()->index(0, 0)).height();
  ASSERT_GT(rowHeight, 10);
  QScrollBar* bar = list->verticalScrollBar();
  EXPECT_EQ(bar->maximum(), 10'000 * rowHeight - list->viewport()->height()) << "pixels, not rows";

  EXPECT_EQ(list->indexAt(QPoint(4, 1)).row(), 0);
  EXPECT_EQ(sentenceOf(*list->model(), 0), "Shot 10000, 12:46:39, ring 15");
  bar->setValue(rowHeight / 2);
  EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).top(), -(rowHeight / 2)) << "half a row up";
  bar->setValue(bar->maximum());
  // The point lies just inside the lower edge, so with the bar at its maximum it has to hit the
  // last row.
  const QModelIndex last = list->indexAt(QPoint(4, list->viewport()->height() - 2));
  EXPECT_EQ(list->model()->data(last, cellsRole).toStringList().front(), "1") << "the session's first shot at the end";
}

TEST_F(SessionPanelTest, RowsGrowWithTheScaleAndTheListKeepsItsCurrentShot) {
  std::vector<int> raws(200, 13);
  show(raws);
  QListView* list = panel->shotList();
  const int before = list->visualRect(list->model()->index(0, 0)).height();
  // A model reset would clear the current index, so finding row 40 again shows that scaling left
  // the rows in place.
  list->setCurrentIndex(list->model()->index(40, 0));
  panel->setScale(1.5);
  QCoreApplication::processEvents();
  const int after = list->visualRect(list->model()->index(0, 0)).height();
  EXPECT_NEAR(after, before * 1.5, 3);
  EXPECT_EQ(list->currentIndex().row(), 40) << "a window made larger keeps the list where it was";
}

}  // namespace
}  // namespace zentik
