// What the session adds to the screen's frames, at 1920 x 1080 in full
// screen, where the panel is largest:
//
//   PanelRestingFrame   the whole panel painted, as a resting frame of the
//                       window paints it (an expose, a theme change): the
//                       card, the totals, the quarters and the two lists'
//                       rows in sight, for a session of 100 and of 10 000
//                       shots. Beside the readout in the target layout (arg
//                       1) and below it in the score layout (arg 0).
//                       Goal: under 1 ms.
//   PanelScrollFrame    one pixel of smooth scrolling through 10 000 shots:
//                       the shot list's rows in sight painted again
//   PanelNextShot       a shot more: the totals, the quarters and the lists
//                       told, and the panel painted again
//   ZoneMapAnimationFrame
//                       a frame of the target's new-shot animation (as in
//                       target_paint_bench) with the zone map tinting this
//                       many zones (0: no map)
//
// An idle window costs nothing: the panel has no timer and paints only
// when told something new (tests/app: AnOpenPanelPaintsNothingAndRunsNo-
// TimerWhileNothingChanges). Run with --benchmark_repetitions=N to see medians.

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include "app/ui/theme.h"
#include "app/ui/widgets/session_panel.h"
#include "app/ui/widgets/target_view.h"
#include "bench/qt_benchmark.h"

using namespace zentik;

namespace {

AppendLog<JournalEntry> sessionOf(std::int64_t shots) {
  AppendLog<JournalEntry> log;
  const WallTime start = std::chrono::system_clock::now();
  for (std::int64_t n = 1; n <= shots; ++n) {
    log.push_back(JournalEntry{n, n, localOffsetTime(start + std::chrono::seconds(n)), static_cast<int>(n * 7 % 25),
                               "ZH-0001"});
  }
  return log;
}

// The panel as full screen lays it out (scale 1.8 body, 1888 x 1048): beside
// the readout, 560 wide; or below it, 420 high.
struct PanelOnScreen {
  explicit PanelOnScreen(bool besideReadout, std::int64_t shots) {
    installTheme(&window, buildTheme(Brightness::dark));
    panel = new SessionPanel(&window);
    const QSize size = besideReadout ? QSize(560, 1048) : QSize(1888, 420);
    window.resize(size);
    panel->setScale(besideReadout ? 560 / 340.0 : 420 / 260.0);
    panel->setGeometry(QRect(QPoint(0, 0), size));
    session = sessionOf(shots);
    panel->setValues({session, SessionStats::of(session.items(), 10)});
    window.show();
    QApplication::processEvents();
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ScoreboardColors::dark()->background);
  }
  // What the panel paints over the screen's background: all of its area.
  void paint() { panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); }

  QWidget window;
  SessionPanel* panel;
  AppendLog<JournalEntry> session;
  QImage image;
};

void PanelRestingFrame(benchmark::State& state) {
  PanelOnScreen screen(state.range(0) == 1, state.range(1));
  screen.paint();  // shaped texts kept from the first frame, as on screen
  for (auto _ : state) screen.paint();
}
BENCHMARK(PanelRestingFrame)
    ->ArgsProduct({{1, 0}, {100, 10'000}})
    ->ArgNames({"beside", "shots"})
    ->Unit(benchmark::kMicrosecond);

void PanelScrollFrame(benchmark::State& state) {
  PanelOnScreen screen(true, 10'000);
  QListView* list = screen.panel->shotList();
  QScrollBar* bar = list->verticalScrollBar();
  QImage rows(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int at = 0;
  for (auto _ : state) {
    bar->setValue(at = (at + 1) % bar->maximum());
    rows.fill(Qt::transparent);
    list->viewport()->render(&rows, QPoint(), QRegion(), QWidget::DrawChildren);
  }
}
BENCHMARK(PanelScrollFrame)->Unit(benchmark::kMicrosecond);

void PanelNextShot(benchmark::State& state) {
  PanelOnScreen screen(true, 1000);
  AppendLog<JournalEntry> session = screen.session;
  SessionStats stats = SessionStats::of(session.items(), 10);
  std::int64_t n = static_cast<std::int64_t>(session.size());
  for (auto _ : state) {
    ++n;
    session.push_back(JournalEntry{n, n, localOffsetTime(std::chrono::system_clock::now()), static_cast<int>(n % 25),
                                   "ZH-0001"});
    stats.add(static_cast<int>(n % 25));
    screen.panel->setValues({session, stats});
    screen.paint();
  }
}
BENCHMARK(PanelNextShot)->Unit(benchmark::kMicrosecond);

void ZoneMapAnimationFrame(benchmark::State& state) {
  const QSize size(1920, 1080);
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  TargetFrameCache cache;
  const ColorsRef colors = ScoreboardColors::dark();
  std::optional<ZoneHits> map;
  if (state.range(0) > 0) {
    map = ZoneHits{};
    for (int zone = 0; zone < state.range(0); ++zone) (*map)[static_cast<std::size_t>(zone)] = zone % 4 + 1;
  }
  std::int64_t frame = 0;
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), colors->background);
    cache.paint(p, size, 1.0, TargetPainter{colors, 24, 1.0, Duration(16'667 * (frame++ % 60)), map});
  }
}
BENCHMARK(ZoneMapAnimationFrame)->Arg(0)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
