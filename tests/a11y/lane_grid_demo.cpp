// A window holding a grid of lane tiles, driven line by line from standard
// input, for reading the grid through AT-SPI (lane_grid_a11y_test.py) and
// for looking at it:
//
//   lane_grid_demo [lanes]        lanes 1.. live without a shot, 1280 x 720
//
//   shot <lane> <raw>             a new shot on the lane (its zone code)
//   repeat                        the same values again (a repeated frame)
//   nohub <lane> / live <lane>    the lane's Hub goes or is back
//   quit
//
// Each line is answered with "ok" on standard output once it is handled.

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/theme.h"
#include "app/ui/ui_assets.h"
#include "app/ui/widgets/lane_grid.h"
#include "platform/qt/qt_scheduler.h"
#include "tests/support/lane_values.h"

using namespace zentik;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The animations run on the main thread's scheduler, as in the program.
  QtScheduler scheduler;
  Scheduler::Scope scope{scheduler};
  loadUiAssets();
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;

  QWidget window;
  window.setWindowTitle("Lanes");
  window.resize(1280, 720);
  installTheme(&window, buildTheme(Brightness::light));
  auto* grid = new LaneGrid(LaneTileActions{}, &window);
  grid->setGeometry(window.rect());

  std::vector<LaneTileValues> lanes = testing::liveLanes(count);
  std::vector<std::int64_t> counters(static_cast<std::size_t>(count), 0);
  grid->setLanes(lanes);
  window.show();
  window.activateWindow();

  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    std::string line;
    if (!std::getline(std::cin, line)) return app.quit();
    std::istringstream words(line);
    std::string command;
    int lane = 0;
    words >> command >> lane;
    const auto at = static_cast<std::size_t>(std::clamp(lane, 1, count) - 1);
    if (command == "quit") return app.quit();
    if (command == "shot") {
      int raw = 0;
      words >> raw;
      const std::int64_t n = ++counters[at];
      lanes[at].shot = Shot{n, n + 100, raw, TargetZone::fromRaw(raw), std::chrono::system_clock::now()};
      lanes[at].seriesTotal = lanes[at].seriesTotal.value_or(0) + lanes[at].shot->score();
    } else if (command == "nohub") {
      lanes[at].link = HubLink::searching;
    } else if (command == "live") {
      lanes[at].link = HubLink::live;
    }
    // A lane without a Hub shows no shot; the shot is kept for its return.
    std::vector<LaneTileValues> shown = lanes;
    for (LaneTileValues& v : shown)
      if (v.link == HubLink::searching) v.shot.reset();
    grid->setLanes(shown);
    std::cout << "ok" << std::endl;
  });
  return app.exec();
}
