// What one discovery costs. The connector discovers once a second while it
// searches, so the cost per discovery is what the searching state's idle
// load is made of: the wall time until the list is back on the main thread,
// and the processor time the whole process spends on it.
//
//   build/default/bin/port_discovery_bench [rounds]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/transport/port_discovery_internal.h"
#include "core/transport/serial_platform.h"
#include "platform/runtime/event_loop.h"

namespace {

using namespace zentik;
using Clock = std::chrono::steady_clock;

double processCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void report(const char* what, std::vector<double> ms, double cpuMs) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  std::printf("%-38s median %7.3f ms  p95 %7.3f ms  max %7.3f ms  cpu %6.3f ms/run  (%zu runs)\n", what, at(0.5),
              at(0.95), ms.back(), cpuMs / ms.size(), ms.size());
}

template <class Fn>
void measure(const char* what, int rounds, Fn once) {
  std::vector<double> ms;
  const double cpu0 = processCpuMs();
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    once();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  report(what, ms, processCpuMs() - cpu0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  EventLoop loop;
  Scheduler::Scope scope(loop);

  std::printf("ports listed: %zu\n", enumerateSystemPorts().size());
  measure("sysfs enumeration, same thread", rounds, [] { (void)enumerateSystemPorts(); });
  measure("systemPorts() on a worker, round trip", rounds, [&] {
    auto f = systemPorts();
    loop.runUntil([&] { return f.isCompleted(); }, std::chrono::seconds(10));
  });
  measure("discoverSerialPorts(hub), round trip", rounds, [&] {
    auto f = discoverSerialPorts(hubDeviceSpec);
    loop.runUntil([&] { return f.isCompleted(); }, std::chrono::seconds(10));
  });
  return 0;
}
