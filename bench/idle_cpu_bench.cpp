// Idle cost of the serial link, as the scoreboard runs it (the real auto
// connector with its watch for new serial devices, transport and worker
// thread, the main thread idling in its event loop), in two situations:
//
//   connected  a silent simulated Hub on a pseudo-terminal, found and opened
//   searching  no Hub: the system's serial ports are enumerated once a second
//
// or of the whole program:
//
//   program    the scoreboard given by its path, run on pseudo-terminal
//              Hubs (one, or as many as asked: one lane each) that each
//              send one keep-alive frame (so that they are identified and
//              connected) and then fall silent; the program's window needs
//              an X server (xvfb-run -a). Its resident memory is printed too.
//
// Prints the CPU time per second of wall time and the wake-ups per second
// (voluntary context switches: each is one sleep, ended by one wake-up) of
// the process and of each of its threads.
//
//   idle_cpu_bench [seconds=5] [connected|searching|both]
//   idle_cpu_bench [seconds=5] program <zentik_scoreboard> [settle seconds=8] [hubs=1]

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "core/connection/auto_connector.h"
#include "core/transport/port_arrivals.h"
#include "core/transport/serial_platform.h"
#include "platform/runtime/event_loop.h"
#include "platform/system/pseudo_terminal.h"

using namespace zentik;

namespace {

// One thread, or the whole process, so far.
struct Sample {
  std::string name;
  long wakeUps = 0;  // voluntary context switches
  double cpu = 0;    // seconds on a processor
};

// This process, threads that have ended included.
Sample sampleSelf() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return {"", u.ru_nvcsw, static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9};
}

// Every thread of process `pid` now, by thread id.
std::map<long, Sample> sampleThreads(pid_t pid) {
  std::map<long, Sample> threads;
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& e : std::filesystem::directory_iterator(tasks, ec)) {
    Sample t;
    std::ifstream status(e.path() / "status");
    std::string line;
    bool seen = false;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) t.name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        t.wakeUps = std::stol(line.substr(24));
        seen = true;
      }
    }
    // Nanoseconds on a processor, to the nanosecond rather than the tick.
    std::ifstream schedstat(e.path() / "schedstat");
    double ns = 0;
    if (schedstat >> ns) t.cpu = ns / 1e9;
    if (seen) threads[std::stol(e.path().filename().string())] = t;
  }
  return threads;
}

// The process's figures over the window (`total`, or else the sum of its
// threads), then each thread's, busiest first. A thread that came or went
// inside the window counts from zero or to its last sample; one that did
// both is in `total` only.
void report(const char* what, double wall, const std::map<long, Sample>& before, const std::map<long, Sample>& after,
            const std::optional<Sample>& total) {
  struct Row {
    long tid;
    std::string name;
    double wakeUps, cpu;
  };
  std::vector<Row> rows;
  double wakeUps = 0, cpu = 0;
  auto add = [&](long tid, const Sample& last, const Sample* first) {
    const double w = static_cast<double>(last.wakeUps - (first ? first->wakeUps : 0)) / wall;
    const double c = (last.cpu - (first ? first->cpu : 0)) / wall;
    rows.push_back({tid, last.name, w, c});
    wakeUps += w;
    cpu += c;
  };
  for (const auto& [tid, t] : after) {
    const auto was = before.find(tid);
    add(tid, t, was == before.end() ? nullptr : &was->second);
  }
  for (const auto& [tid, t] : before) {
    if (!after.count(tid)) add(tid, t, &t);  // ended: nothing more of it is known
  }
  if (total) {
    wakeUps = static_cast<double>(total->wakeUps) / wall;
    cpu = total->cpu / wall;
  }
  std::printf("%-10s %.1f s: CPU %.3f ms per second of wall time = %.4f %% of one core, %.2f wake-ups/s\n", what,
              wall, cpu * 1000.0, cpu * 100.0, wakeUps);
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.wakeUps > b.wakeUps; });
  for (const auto& r : rows) {
    std::printf("  thread %-7ld %-16s %6.2f wake-ups/s  CPU %.3f ms/s\n", r.tid, r.name.c_str(), r.wakeUps,
                r.cpu * 1000.0);
  }
}

// Measures `pid` while `idle` lets `seconds` pass.
template <class Idle>
void measure(pid_t pid, const char* what, double seconds, Idle&& idle) {
  const bool self = pid == ::getpid();
  const auto wallStart = std::chrono::steady_clock::now();
  const Sample selfBefore = sampleSelf();
  const auto before = sampleThreads(pid);
  idle(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
  const auto after = sampleThreads(pid);
  const Sample selfAfter = sampleSelf();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  std::optional<Sample> total;
  if (self) total = Sample{"", selfAfter.wakeUps - selfBefore.wakeUps, selfAfter.cpu - selfBefore.cpu};
  report(what, wall, before, after, total);
}

void measure(EventLoop& loop, const char* what, double seconds) {
  measure(::getpid(), what, seconds, [&](Duration window) { loop.runUntil([] { return false; }, window); });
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

// The resident memory of `pid`, in MiB (VmRSS).
double residentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// The whole scoreboard, with its own settings in a scratch folder, on Hubs
// that are identified by one keep-alive frame each and then say nothing.
int program(const std::string& path, double seconds, double settle, int hubs) {
  std::vector<std::unique_ptr<PseudoTerminal>> lines;
  for (int i = 0; i < hubs; ++i) lines.push_back(std::make_unique<PseudoTerminal>());
  char scratch[] = "/tmp/idle-cpu-bench-XXXXXX";
  if (!::mkdtemp(scratch)) {
    std::perror("mkdtemp");
    return 1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
      ::setenv(name, scratch, 1);
    }
    std::vector<std::string> arguments{path};
    for (int i = 0; i < hubs; ++i) {
      arguments.push_back("--hub-port");
      arguments.push_back(lines[static_cast<std::size_t>(i)]->slavePath() + "=BENCH" + std::to_string(i + 1));
    }
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    std::perror(path.c_str());
    ::_exit(127);
  }
  int status = 1;
  if (pid < 0) {
    std::perror("fork");
  } else {
    // Once the program has started and opened the port, one frame
    // identifies the Hub; the other Hubs get their lanes then, and one frame
    // each identifies them; then the lines stay silent until the screen has
    // shown the new links and the pads' silence limit has passed.
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    lines.front()->write(encodeHubFrame(0, 0));
    if (hubs > 1) {
      std::this_thread::sleep_for(std::chrono::duration<double>(settle));
      for (std::size_t i = 1; i < lines.size(); ++i) lines[i]->write(encodeHubFrame(0, 0));
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    if (::waitpid(pid, nullptr, WNOHANG) != 0) {
      std::fprintf(stderr, "%s ended before the measurement (is there an X server?)\n", path.c_str());
    } else {
      measure(pid, "program", seconds, [](Duration window) { std::this_thread::sleep_for(window); });
      std::printf("  %d Hub(s): resident memory %.1f MiB\n", hubs, residentMiB(pid));
      status = 0;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const std::string mode = argc > 2 ? argv[2] : "both";
  if (mode == "program" && argc > 3 && seconds > 0) {
    return program(argv[3], seconds, argc > 4 ? std::atof(argv[4]) : 8.0, argc > 5 ? std::max(1, std::atoi(argv[5])) : 1);
  }
  if (!(seconds > 0) || (mode != "both" && mode != "connected" && mode != "searching")) {
    std::fprintf(stderr,
                 "usage: idle_cpu_bench [seconds=5] [connected|searching|both]\n"
                 "       idle_cpu_bench [seconds=5] program <zentik_scoreboard> [settle seconds=8] [hubs=1]\n");
    return 2;
  }
  EventLoop loop;
  Scheduler::Scope scope(loop);
  int status = 0;
  if (mode != "searching") status |= connected(loop, seconds);
  if (mode != "connected") status |= searching(loop, seconds);
  return status;
}
