#pragma once
// The main of a benchmark program that paints with Qt: an offscreen
// QApplication with the brand's fonts registered, then Google Benchmark.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/ui/fonts.h"

namespace zentik {

inline int runQtBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  registerFonts();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}

}  // namespace zentik
