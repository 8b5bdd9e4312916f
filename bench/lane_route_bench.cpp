// The route of a shot from the port to the screen, counted rather than
// timed: the queued hops on the main thread after the chunk has crossed
// from the serial worker (a task posted by the transport is where the real
// worker's message lands), and how many times the screen hands new values
// to the lane's body or tile, for one lane on its own screen and for one of
// eight lanes in the range's grid. In virtual time, in an offscreen window,
// with the serial boundary faked (tests/support), so the counts are exact.
//
//   lane_route_bench [shots]

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/lane/lanes.h"
#include "app/ui/scoreboard_screen.h"
#include "app/ui/theme.h"
#include "app/ui/ui_assets.h"
#include "tests/support/scoreboard_root.h"
#include "tests/support/virtual_scheduler.h"

using namespace zentik;

namespace {

struct Counts {
  double hops = 0;
  double rebuilds = 0;
};

Counts run(int lanes, int shots) {
  VirtualScheduler clock;
  Scheduler::Scope scope(clock);
  std::string text = "[";
  std::vector<DiscoveredPort> hubs;
  for (int n = 1; n <= lanes; ++n) {
    const std::string serial = "BENCH" + std::to_string(n);
    hubs.push_back({"/dev/ttyACM" + std::to_string(n), serial});
    if (n > 1) text += R"(,{"lane":)" + std::to_string(n) + R"(,"hub":")" + serial + R"("})";
  }
  text = lanes > 1 ? text + "]" : "[]";
  testing::ScoreboardRoot root({{"preferredHubSerial", std::string("BENCH1")}, {"lanes", text}});
  Subscription running = runLanes(*root);
  QWidget window;
  installTheme(&window, buildTheme(Brightness::dark));
  auto* screen = new ScoreboardScreen(*root, &window);
  window.resize(1920, 1080);
  screen->setGeometry(window.rect());
  window.show();
  root.discovery->setPorts(hubs);
  clock.advance(std::chrono::seconds(1));
  // The transport of lane 1's Hub.
  auto transport = [&] {
    for (const auto& t : root.transports->created()) {
      if (t->port() == hubs.front() && t->isOpen()) return t;
    }
    std::fprintf(stderr, "lane 1's Hub is not open\n");
    std::exit(1);
  }();
  transport->push(encodeHubFrame(1, 5));  // identifies the Hub
  clock.flush();
  clock.advance(hubFrameGap);
  QCoreApplication::processEvents();

  std::size_t hops = 0;
  const std::size_t rebuildsBefore = screen->rebuilds();
  for (int i = 0; i < shots; ++i) {
    transport->push(encodeHubFrame(static_cast<std::uint32_t>(2 + i), (i % 24) + 1));
    hops += clock.runPosted();  // the chunk to the lane's state, and all it set off
    clock.advance(hubFrameGap);
    QCoreApplication::processEvents();
  }
  Counts counts{static_cast<double>(hops) / shots,
                static_cast<double>(screen->rebuilds() - rebuildsBefore) / shots};
  delete screen;
  running.cancel();
  root.transports->settle();
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  loadUiAssets();
  const int shots = argc > 1 ? std::atoi(argv[1]) : 200;
  std::printf("%-28s %14s %18s\n", "", "queued hops", "rebuilds per shot");
  for (int lanes : {1, 8}) {
    const Counts c = run(lanes, shots);
    std::printf("%-28s %14.2f %18.2f\n", lanes == 1 ? "one lane, its screen" : "lane 1 of 8, the grid", c.hops,
                c.rebuilds);
  }
  return 0;
}
