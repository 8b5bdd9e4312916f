// Idle cost of the serial link, as the scoreboard runs it (the real auto
// connector with its watch for new serial devices, transport and worker
// thread, the main thread idling in its event loop), in two situations:
//
//   connected  a silent simulated Hub on a pseudo-terminal, found and opened
//   searching  no Hub: the system's serial ports are enumerated once a second
//
// Prints the process's CPU time per second of wall time and its wake-ups per
// second for each.
//
//   idle_cpu_bench [seconds=5] [connected|searching|both]

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/connection/auto_connector.h"
#include "core/transport/port_arrivals.h"
#include "core/transport/serial_platform.h"
#include "platform/runtime/event_loop.h"
#include "platform/system/pseudo_terminal.h"

using namespace zentik;

namespace {

double processCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long voluntarySwitches() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw;
}

void measure(EventLoop& loop, const char* what, double seconds) {
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = processCpuSeconds();
  const long switchesStart = voluntarySwitches();
  loop.runUntil([] { return false; }, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = processCpuSeconds() - cpuStart;
  const long switches = voluntarySwitches() - switchesStart;
  std::printf("%-10s %.1f s: CPU %.3f ms per second of wall time = %.4f %% of one core, %.1f wake-ups/s\n", what,
              wall, cpu * 1000.0 / wall, cpu * 100.0 / wall, static_cast<double>(switches) / wall);
}

// The scoreboard's watch for new serial devices, which sleeps on udev.
Subscription watchArrivals(const std::shared_ptr<SerialAutoConnector>& connector) {
  return watchPortArrivals([weak = std::weak_ptr(connector)](const std::string&) {
    if (auto c = weak.lock()) c->scanNow();
  });
}

void dispose(EventLoop& loop, SerialAutoConnector& connector, Subscription& watch) {
  watch.cancel();
  auto disposed = connector.dispose();
  loop.runUntil([&] { return disposed.isCompleted(); }, std::chrono::seconds(5));
}

int connected(EventLoop& loop, double seconds) {
  PseudoTerminal hub;  // silent: nothing is ever written
  const DiscoveredPort port{hub.slavePath(), "BENCH"};
  auto connector = std::make_shared<SerialAutoConnector>(
      std::nullopt, [port](UsbDeviceSpec) { return Future<std::vector<DiscoveredPort>>::value({port}); },
      createSerialTransport);
  auto watch = watchArrivals(connector);
  connector->start();
  loop.runUntil([&] { return connector->state().phase == AutoConnectPhase::identifying; }, std::chrono::seconds(5));
  if (connector->state().phase != AutoConnectPhase::identifying) {
    std::fprintf(stderr, "could not open %s\n", port.path.c_str());
    return 1;
  }
  connector->confirmIdentity();
  measure(loop, "connected", seconds);
  dispose(loop, *connector, watch);
  return 0;
}

int searching(EventLoop& loop, double seconds) {
  auto connector = std::make_shared<SerialAutoConnector>(std::nullopt);
  auto watch = watchArrivals(connector);
  connector->start();
  measure(loop, "searching", seconds);
  if (connector->state().phase != AutoConnectPhase::searching) {
    std::fprintf(stderr, "a Hub is plugged in: the searching figure is not a search\n");
  }
  dispose(loop, *connector, watch);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const std::string mode = argc > 2 ? argv[2] : "both";
  if (!(seconds > 0) || (mode != "both" && mode != "connected" && mode != "searching")) {
    std::fprintf(stderr, "usage: idle_cpu_bench [seconds=5] [connected|searching|both]\n");
    return 2;
  }
  EventLoop loop;
  Scheduler::Scope scope(loop);
  int status = 0;
  if (mode != "searching") status |= connected(loop, seconds);
  if (mode != "connected") status |= searching(loop, seconds);
  return status;
}
