// From a Hub's port appearing to the first frame the connector hands on: the
// link to a pseudo-terminal is made at a random moment of the 1 s scan, a
// Hub on the other side sends one 8-byte frame once its port is open, and
// the time runs until those 8 bytes have come out of the connector's stream.
//
// Three ways a scan can be started by the arrival:
//   tick only       the 1 s scan, as without an arrival watch
//   notice          scanNow() called right after the link is made, as the
//                   watch does on a notice (a simulated notice)
//   kernel event    the real watch (udev monitor), woken by a real tty "add"
//                   event (written into ptmx's uevent file; needs root)
//
//   build/default/bin/hub_arrival_bench [rounds]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/connection/auto_connector.h"
#include "core/transport/port_arrivals.h"
#include "core/transport/serial_platform.h"
#include "platform/runtime/event_loop.h"
#include "platform/system/pseudo_terminal.h"

namespace {

using namespace zentik;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Start { tick, notice, kernelEvent };

bool triggerTtyAdd() {
  std::ofstream file("/sys/class/tty/ptmx/uevent");
  file << "add";
  file.flush();
  return static_cast<bool>(file);
}

// Milliseconds from the link being made to the frame's last byte; negative
// when it did not come.
double once(EventLoop& loop, Start start, const std::filesystem::path& link, double phaseMs) {
  PseudoTerminal hub;
  std::filesystem::remove(link);
  auto connector = std::make_shared<SerialAutoConnector>(
      std::nullopt,
      [link](UsbDeviceSpec) {
        std::vector<DiscoveredPort> found;
        if (std::filesystem::exists(link)) found.push_back(DiscoveredPort{link.string(), ""});
        return Future<std::vector<DiscoveredPort>>::value(std::move(found));
      },
      createSerialTransport);
  std::size_t received = 0;
  Clock::time_point done{};
  auto bytes = connector->bytes().listen([&](const Bytes& chunk) {
    received += chunk.size();
    if (received >= 8 && done == Clock::time_point{}) done = Clock::now();
  });
  auto states = connector->states().listen([&](const AutoConnectState& s) {
    if (s.phase == AutoConnectPhase::identifying) hub.write(std::vector<std::uint8_t>{0xA5, 1, 2, 3, 4, 5, 6, 7});
  });
  Subscription watch;
  if (start == Start::kernelEvent) watch = watchPortArrivals([&](const std::string&) { connector->scanNow(); });
  connector->start();
  // Lets the watch's worker come up and the scan's phase reach `phaseMs`.
  loop.runUntil([] { return false; }, std::chrono::microseconds(static_cast<long long>(phaseMs * 1000)));

  const auto t0 = Clock::now();
  std::filesystem::create_symlink(hub.slavePath(), link);
  if (start == Start::notice) connector->scanNow();
  if (start == Start::kernelEvent) triggerTtyAdd();
  loop.runUntil([&] { return done != Clock::time_point{}; }, 3s);

  watch.cancel();
  bytes.cancel();
  states.cancel();
  auto disposed = connector->dispose();
  loop.runUntil([&] { return disposed.isCompleted(); }, 5s);
  std::filesystem::remove(link);
  return done == Clock::time_point{} ? -1 : std::chrono::duration<double, std::milli>(done - t0).count();
}

void measure(EventLoop& loop, const char* what, Start start, int rounds, const std::filesystem::path& link) {
  std::mt19937 random(42);
  // Kept away from the tick itself so that the link is made between scans.
  std::uniform_real_distribution<double> phase(50.0, 950.0);
  std::vector<double> ms;
  int missed = 0;
  for (int i = 0; i < rounds; ++i) {
    const double t = once(loop, start, link, phase(random));
    if (t < 0) ++missed;
    else ms.push_back(t);
  }
  if (ms.empty()) return (void)std::printf("%-14s no frame came (%d rounds)\n", what, rounds);
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  std::printf("%-14s median %8.2f ms  p95 %8.2f ms  min %7.2f ms  max %8.2f ms  (%zu runs, %d without a frame)\n", what,
              at(0.5), at(0.95), ms.front(), ms.back(), ms.size(), missed);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  EventLoop loop;
  Scheduler::Scope scope(loop);
  const auto link = std::filesystem::temp_directory_path() / ("zentik-hub-arrival-" + std::to_string(::getpid()));

  measure(loop, "tick only", Start::tick, rounds, link);
  measure(loop, "notice", Start::notice, rounds, link);
  if (::access("/sys/class/tty/ptmx/uevent", W_OK) == 0) {
    measure(loop, "kernel event", Start::kernelEvent, rounds, link);
  } else {
    std::printf("kernel event   skipped: cannot write /sys/class/tty/ptmx/uevent\n");
  }
  return 0;
}
