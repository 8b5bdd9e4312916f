// A new shot on one lane of the grid reaching its tile's pixels, at
// 1920 x 1080 with 1, 4 and 8 lanes: the values handed in (the grid finds
// the lane's tile, the tile its changes) and the tile painted at once, the
// first frame of the shot's animation, which is the one a range officer
// waits for (the tile rendered whole into an image). The other tiles are not
// painted: nothing of theirs changed.
//
//   NewShotToPixels/N   the shot on lane 1 of N, its tile painted
//   RepeatedFrame/N     the same values again: nothing to do
//
// Run with --benchmark_repetitions=N to see medians.

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "app/ui/theme.h"
#include "app/ui/widgets/lane_grid.h"
#include "bench/qt_benchmark.h"
#include "platform/qt/qt_scheduler.h"
#include "tests/support/lane_values.h"

using namespace zentik;

namespace {

struct Grid {
  explicit Grid(int lanes) {
    window.resize(1920, 1080);
    installTheme(&window, buildTheme(Brightness::dark));
    grid = new LaneGrid(LaneTileActions{}, &window);
    grid->setGeometry(window.rect());
    values = testing::liveLanes(lanes);
    grid->setLanes(values);
    window.show();
    window.repaint();
  }
  void shoot(std::int64_t n) {
    values[0].shot = Shot{n, n + 100, static_cast<int>(n % 25), TargetZone::fromRaw(static_cast<int>(n % 25)),
                          std::chrono::system_clock::now()};
    grid->setLanes(values);
  }

  QtScheduler scheduler;
  Scheduler::Scope scope{scheduler};
  QWidget window;
  LaneGrid* grid;
  std::vector<LaneTileValues> values;
};

void NewShotToPixels(benchmark::State& state) {
  Grid g(static_cast<int>(state.range(0)));
  LaneTile* tile = g.grid->tiles().front();
  QImage pixels(tile->size(), QImage::Format_RGB32);
  std::int64_t n = 0;
  for (auto _ : state) {
    g.shoot(++n);
    tile->render(&pixels);
    // What the shot left for the event loop (its animation's clock, the
    // window's update) is handled, as the loop would between frames.
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(NewShotToPixels)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void RepeatedFrame(benchmark::State& state) {
  Grid g(static_cast<int>(state.range(0)));
  g.shoot(1);
  for (auto _ : state) g.grid->setLanes(g.values);
}
BENCHMARK(RepeatedFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
