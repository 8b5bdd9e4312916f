// Painting the target at 1920 x 1080, as the view does it:
//
//   AnimationFrame      one frame of the new-shot animation: the background,
//                       the cached backdrop, then the flash, markings, lit
//                       zone and ripples, at times spread over the second
//                       (goal: median under 4 ms)
//   RestingFrame        the picture at rest, from its cache
//   AnimationFrameInFullScreen / RestingFrameInFullScreen
//                       the same in full screen's target layout, where the
//                       view covers the target's box and the space round it
//                       that its shadow fades out in
//   AnimationFrameUncached / RestingFrameUncached
//                       the same frames painted from nothing, for comparison
//   NextShotFirstFrame  the first frame of a shot after the last one's
//                       animation has ended and its resting picture shown:
//                       the frame a user waits for
//
// The argument is the lit zone: the centre dot (0), a quarter of ring 2 (6),
// ring 8 (17) and the outermost ring 15 (24), whose outlines and ripples are
// the longest. Run with --benchmark_repetitions=N to see medians.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "app/ui/widgets/target_view.h"

using namespace zentik;

namespace {

const QSize screen(1920, 1080);

QImage backingStore() {
  QImage image(screen, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  return image;
}

// Frame times over the animation's second, as a 60 Hz display shows them.
Duration frameTime(std::int64_t frame) { return Duration(16'667 * (frame % 60)); }

void AnimationFrame(benchmark::State& state) {
  QImage target = backingStore();
  TargetFrameCache cache;
  const ColorsRef colors = ScoreboardColors::dark();
  std::int64_t frame = 0;
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), colors->background);
    cache.paint(p, screen, 1.0, TargetPainter{colors, static_cast<int>(state.range(0)), 1.0, frameTime(frame++)});
  }
}
BENCHMARK(AnimationFrame)->Arg(0)->Arg(6)->Arg(17)->Arg(24)->Unit(benchmark::kMillisecond);

void AnimationFrameUncached(benchmark::State& state) {
  QImage target = backingStore();
  const ColorsRef colors = ScoreboardColors::dark();
  std::int64_t frame = 0;
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), colors->background);
    TargetPainter{colors, static_cast<int>(state.range(0)), 1.0, frameTime(frame++)}.paint(p, screen);
  }
}
BENCHMARK(AnimationFrameUncached)->Arg(24)->Unit(benchmark::kMillisecond);

void NextShotFirstFrame(benchmark::State& state) {
  QImage target = backingStore();
  TargetFrameCache cache;
  const ColorsRef colors = ScoreboardColors::dark();
  int raw = 13;
  for (auto _ : state) {
    state.PauseTiming();
    {
      QPainter p(&target);
      cache.paint(p, screen, 1.0, TargetPainter{colors, raw, 1.0, std::nullopt});
    }
    raw = raw == 24 ? 13 : raw + 1;
    state.ResumeTiming();
    QPainter p(&target);
    p.fillRect(target.rect(), colors->background);
    cache.paint(p, screen, 1.0, TargetPainter{colors, raw, 1.0, Duration(0)});
  }
}
BENCHMARK(NextShotFirstFrame)->Unit(benchmark::kMillisecond);

void RestingFrame(benchmark::State& state) {
  QImage target = backingStore();
  TargetFrameCache cache;
  const ColorsRef colors = ScoreboardColors::dark();
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), colors->background);
    cache.paint(p, screen, 1.0, TargetPainter{colors, 24, 1.0, std::nullopt});
  }
}
BENCHMARK(RestingFrame)->Unit(benchmark::kMillisecond);

// Full screen, target layout: the box is 1038 x 1048 at (16, 16); the view
// covers it and the shadow's reach, up to the screen's edges.
const QRect fullScreenBox(16, 16, 1038, 1048);
void paintInFullScreen(benchmark::State& state, std::optional<int> raw, bool animate) {
  QImage target = backingStore();
  TargetFrameCache cache;
  const ColorsRef colors = ScoreboardColors::dark();
  const QMargins bleed = TargetView::bleedFor(fullScreenBox, QRect(QPoint(0, 0), screen));
  const QRect view = fullScreenBox.marginsAdded(bleed);
  std::int64_t frame = 0;
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), colors->background);
    p.translate(view.topLeft());
    const std::optional<Duration> at = animate ? std::optional(frameTime(frame++)) : std::nullopt;
    cache.paint(p, view.size(), 1.0, TargetPainter{colors, raw, 1.0, at}, bleed);
  }
}

void AnimationFrameInFullScreen(benchmark::State& state) {
  paintInFullScreen(state, static_cast<int>(state.range(0)), true);
}
BENCHMARK(AnimationFrameInFullScreen)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);

void RestingFrameInFullScreen(benchmark::State& state) { paintInFullScreen(state, 24, false); }
BENCHMARK(RestingFrameInFullScreen)->Unit(benchmark::kMillisecond);

void RestingFrameUncached(benchmark::State& state) {
  QImage target = backingStore();
  const ColorsRef colors = ScoreboardColors::dark();
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), colors->background);
    TargetPainter{colors, 24, 1.0, std::nullopt}.paint(p, screen);
  }
}
BENCHMARK(RestingFrameUncached)->Unit(benchmark::kMillisecond);

}  // namespace
