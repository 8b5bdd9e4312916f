// Painting the score readout at 1920 x 1080 in the score-only layout, as the
// screen does on every display frame of a new shot's second:
//
//   AnimationFrame  the number popping (scale, tint, opacity), the quarter
//                   and the shot line in its highlight, at times spread over
//                   the second
//   RestingFrame    the same picture at rest
//   ShapeLines      shaping the number, the quarter and the shot line anew
//                   (once per shot), with HarfBuzz and the fonts' raw data
//
// Run with --benchmark_repetitions=N to see medians.

#include <QImage>
#include <QPainter>

#include "app/ui/widgets/score_readout.h"
#include "bench/qt_benchmark.h"

using namespace zentik;

namespace {

const QSize screen(1920, 1080);

Shot shot(std::int64_t number) {
  return Shot{number, number + 100, 21, TargetZone::fromRaw(21), std::chrono::system_clock::now()};
}

void paintFrames(benchmark::State& state, bool animated) {
  QImage target(screen, QImage::Format_ARGB32_Premultiplied);
  ScoreReadoutPainter painter;
  const ColorsRef colors = ScoreboardColors::dark();
  const ScoreReadoutValues values{shot(1), HubLink::live, false, 1.8};
  std::int64_t frame = 0;
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), colors->background);
    const auto elapsed = animated ? std::optional<Duration>(Duration(16'667 * (frame++ % 60))) : std::nullopt;
    painter.paint(p, screen, colors, ScoreReadoutFrame{values, 1.0, elapsed});
  }
}

void AnimationFrame(benchmark::State& state) { paintFrames(state, true); }
BENCHMARK(AnimationFrame)->Unit(benchmark::kMillisecond);

void RestingFrame(benchmark::State& state) { paintFrames(state, false); }
BENCHMARK(RestingFrame)->Unit(benchmark::kMillisecond);

void ShapeLines(benchmark::State& state) {
  ScoreReadoutPainter painter;
  const ColorsRef colors = ScoreboardColors::dark();
  std::int64_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(painter.layout(screen, colors, shot(++n), 1.8));
}
BENCHMARK(ShapeLines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
