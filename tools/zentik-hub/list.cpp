// zentik-hub list: every serial port with its USB identity.

#include <cstdio>

#include "core/transport/port_discovery.h"
#include "tools/zentik-hub/cli.h"

namespace zentik::hubtool {

namespace {
// An empty serial is treated like a missing one, so the column still shows something.
std::string orDash(const std::optional<std::string>& s) { return s && !s->empty() ? *s : "-"; }
}  // namespace

int runList(Args args) {
  if (!args.empty()) args.unknown();
  EventLoop loop;
  // The scope is set up before systemPorts is called; the loop then has to be run below for the
  // result to arrive.
  Scheduler::Scope scope(loop);
  auto ports = systemPorts();
  if (!loop.runUntil([&] { return ports.isCompleted(); }, std::chrono::seconds(30))) {
    std::fprintf(stderr, "zentik-hub: the system did not list its serial ports within 30 s\n");
    return exitFailure;
  }
  std::vector<PortInfo> list;
  try {
    // A failed listing surfaces here as an exception, which is why get is inside the try.
    list = ports.get();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zentik-hub: cannot list serial ports: %s\n", e.what());
    return exitFailure;
  }
  if (list.empty()) {
    std::printf("no serial ports\n");
    return exitOk;
  }
  std::printf("%-22s %-10s %-10s %-24s %s\n", "PORT", "USB", "INTERFACE", "SERIAL", "HUB");
  for (const auto& p : list) {
    // Both ids are needed for the "vendor:product" pair; with one of them missing the column shows
    // a dash.
    const bool usb = p.vendorId && p.productId;
    const std::string ids = usb ? hex4(*p.vendorId) + ":" + hex4(*p.productId) : "-";
    const std::string iface = p.interfaceNumber ? std::to_string(*p.interfaceNumber) : "-";
    // Matching a list of just this port gives a yes or no for this row alone.
    const bool hub = !matchedPortsAmong({hubDeviceSpec}, {p}).empty();
    // The widths are minimums: a longer port name is printed whole and pushes its row to the
    // right.
    std::printf("%-22s %-10s %-10s %-24s %s\n", p.portName.c_str(), ids.c_str(), iface.c_str(),
                orDash(p.serial).c_str(), hub ? "yes" : "no");
  }
  return exitOk;
}

}  // namespace zentik::hubtool
