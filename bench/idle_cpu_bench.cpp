// Idle cost of an open serial link: a silent pseudo-terminal opened through
// the real transport (worker thread, 50 ms read windows), with the main
// thread idling in its event loop. Prints the process's CPU time per second
// of wall time and its wake-ups per second.
//
//   idle_cpu_bench [seconds=5]

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/transport/serial_transport.h"
#include "platform/event_loop.h"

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

// The device side of a new pseudo-terminal, in raw mode; its controlling side
// stays open (and silent) for the life of the program.
std::string silentLine() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
  termios t{};
  ::tcgetattr(master, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(master, TCSANOW, &t);
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) return {};
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  EventLoop loop;
  Scheduler::Scope scope(loop);

  const std::string path = silentLine();
  if (path.empty()) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  auto transport = SerialTransport::create(path);
  auto opened = transport->open();
  loop.runUntil([&] { return opened.isCompleted(); }, std::chrono::seconds(5));
  if (!opened.isCompleted() || opened.hasError()) {
    std::fprintf(stderr, "could not open %s\n", path.c_str());
    return 1;
  }

  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = processCpuSeconds();
  const long switchesStart = voluntarySwitches();
  loop.runUntil([] { return false; }, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = processCpuSeconds() - cpuStart;
  const long switches = voluntarySwitches() - switchesStart;

  std::printf("connected, silent line (%s), %.1f s:\n", path.c_str(), wall);
  std::printf("  CPU %.3f ms per second of wall time = %.4f %% of one core\n", cpu * 1000.0 / wall,
              cpu * 100.0 / wall);
  std::printf("  %.1f wake-ups per second\n", static_cast<double>(switches) / wall);

  auto closed = transport->close();
  loop.runUntil([&] { return closed.isCompleted(); }, std::chrono::seconds(5));
  return 0;
}
