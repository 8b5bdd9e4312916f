// The scoreboard window as a user meets it: the program's window with the
// real engine and application module (data/app.so), a simulated Hub on a
// pseudo-terminal, what the window shows read through accessibility.
//
//   scoreboard_window_bench shot [shots=40]
//       from the last byte of a frame written to the port until the first
//       painted frame that shows the new score: median, 90th percentile, max
//   scoreboard_window_bench start [runs=5]
//       cold start (a fresh process each run, from its creation by the
//       system) to the first painted frame; resident memory once a Hub is
//       connected and the pad is live
//   scoreboard_window_bench idle [seconds=10]
//       CPU use with the window shown, a silent Hub connected and nothing
//       moving
//
// Run it under Xvfb (xvfb-run -a) or any X server; QT_QPA_PLATFORM=offscreen
// works too but paints into memory only.

#include <QApplication>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "host/linux/host_window.h"
#include "platform/pseudo_terminal.h"
#include "tests/support/accessible_text.h"
#include "tests/support/qt_wait.h"

using namespace zentik;
using testing::announces;
using testing::processUntil;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// How long this process has existed, from /proc (in clock ticks since boot).
double msSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(content.substr(content.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: starttime
  const double startMs = std::stod(field) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - startMs;
}

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

double processCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs the event loop for a while without waking up by itself (QTest::qWait
// polls, which would be counted as the program's cost).
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

LaunchSettings settingsFor(const PseudoTerminal& hub) {
  return LaunchSettings{ZENTIK_BIN_DIR "/data/app_assets", ZENTIK_BIN_DIR "/data/app.so", "",
                        {"--hub-port", hub.slavePath() + "=BENCH001"}};
}

// Opens the window and waits until it is shown and the pad is live.
bool openConnected(HostWindow& window, PseudoTerminal& hub) {
  if (!window.open("Zentik Scoreboard", {10, 10}, {1200, 760})) return false;
  if (!processUntil([&] { return window.isVisible(); })) return false;
  return processUntil([&] {
    hub.write(encodeHubFrame(0, 0));
    return announces(&window, "Pad connected");
  });
}

// Waits for the next painted frame; its time is when the callback runs,
// right after the paint.
Clock::time_point nextFrame(Engine& engine) {
  bool painted = false;
  Clock::time_point at;
  engine.setNextFrameCallback([&] {
    at = Clock::now();
    painted = true;
  });
  processUntil([&] { return painted; }, 2000);
  return at;
}

int shotToScreen(int shots) {
  PseudoTerminal hub;
  HostWindow window(settingsFor(hub));
  if (!openConnected(window, hub)) return 1;
  std::vector<double> latencies;
  for (int i = 1; i <= shots; ++i) {
    const int ring = 4 + i % 10;  // rings 4..13: no quarter, each score differs from the last
    const QString wanted = QStringLiteral("Score %1").arg(ring);
    // Past the frame gap, so that the shot starts a burst of its own.
    runFor(150);
    hub.write(encodeHubFrame(static_cast<std::uint32_t>(i), ring + 9));
    const auto written = Clock::now();
    for (;;) {
      const auto painted = nextFrame(*window.engine());
      if (announces(&window, wanted)) {
        latencies.push_back(std::chrono::duration<double, std::milli>(painted - written).count());
        break;
      }
      if (msSince(written) > 2000) {
        std::fprintf(stderr, "shot %d never showed\n", i);
        return 1;
      }
    }
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("shot to screen, %zu shots: median %.2f ms, 90th percentile %.2f ms, max %.2f ms\n", latencies.size(),
              latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10], latencies.back());
  return 0;
}

// One cold start, in this (fresh) process: prints "<ms to first frame> <CPU
// ms used by then> <rss kB>". The CPU time tells the program's own cost on a
// busy machine, where waiting for a core inflates the wall time.
int startOnce() {
  PseudoTerminal hub;
  HostWindow window(settingsFor(hub));
  if (!window.open("Zentik Scoreboard", {10, 10}, {1200, 760})) return 1;
  // The window is shown on the first frame; the next paint is its first
  // frame on the screen.
  if (!processUntil([&] { return window.isVisible(); })) return 1;
  nextFrame(*window.engine());
  const double firstFrameMs = msSinceProcessStart();
  const double firstFrameCpuMs = processCpuMs();
  if (!processUntil([&] {
        hub.write(encodeHubFrame(0, 0));
        return announces(&window, "Pad connected");
      })) {
    return 1;
  }
  std::printf("%.1f %.1f %ld\n", firstFrameMs, firstFrameCpuMs, residentKb());
  return 0;
}

int start(const char* self, int runs) {
  std::vector<double> times, cpu;
  std::vector<long> rss;
  for (int i = 0; i < runs; ++i) {
    QProcess child;
    child.start(self, {"start-once"});
    if (!child.waitForFinished(30000) || child.exitCode() != 0) {
      std::fprintf(stderr, "run %d failed: %s\n", i, child.readAllStandardError().constData());
      return 1;
    }
    std::istringstream out(child.readAllStandardOutput().toStdString());
    double ms, cpuMs;
    long kb;
    out >> ms >> cpuMs >> kb;
    times.push_back(ms);
    cpu.push_back(cpuMs);
    rss.push_back(kb);
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  std::sort(rss.begin(), rss.end());
  std::printf("cold start to first frame, %d runs: median %.0f ms (CPU %.0f ms), max %.0f ms\n", runs,
              times[times.size() / 2], cpu[cpu.size() / 2], times.back());
  std::printf("resident memory with a Hub connected: median %.1f MB, max %.1f MB\n", rss[rss.size() / 2] / 1024.0,
              rss.back() / 1024.0);
  return 0;
}

int idle(double seconds) {
  PseudoTerminal hub;
  HostWindow window(settingsFor(hub));
  if (!openConnected(window, hub)) return 1;
  // The pad falls silent after 5 s; its last change is then over too.
  runFor(6500);
  const double cpuStart = processCpuMs();
  const auto wallStart = Clock::now();
  runFor(static_cast<int>(seconds * 1000));
  const double wall = msSince(wallStart), cpu = processCpuMs() - cpuStart;
  std::printf("idle with the window shown and a silent Hub, %.1f s: CPU %.3f ms per second = %.3f %% of one core\n",
              wall / 1000.0, cpu * 1000.0 / wall, cpu * 100.0 / wall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/zentik-bench-config", 0);
  ::setenv("XDG_DATA_HOME", "/tmp/zentik-bench-data", 0);  // the session journals
  if (!std::getenv("SDL_AUDIODRIVER")) ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (mode == "start") {
    QCoreApplication app(argc, argv);
    return start(argv[0], argc > 2 ? std::atoi(argv[2]) : 5);
  }
  QApplication app(argc, argv);
  if (mode == "start-once") return startOnce();
  if (mode == "shot") return shotToScreen(argc > 2 ? std::atoi(argv[2]) : 40);
  if (mode == "idle") return idle(argc > 2 ? std::atof(argv[2]) : 10.0);
  std::fprintf(stderr, "usage: scoreboard_window_bench shot [shots] | start [runs] | idle [seconds]\n");
  return 2;
}
