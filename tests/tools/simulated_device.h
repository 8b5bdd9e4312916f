#pragma once
// A device on a pseudo-terminal, played by the Hub simulator, that a test's
// discovery reports while it is plugged in.

#include <memory>
#include <string>

#include "core/transport/discovered_port.h"
#include "platform/system/pseudo_terminal.h"
#include "tools/zentik-hub/hub_simulator.h"

namespace zentik::testing {

struct SimulatedDevice {
  explicit SimulatedDevice(std::string serial, std::uint32_t firstCount = 1)
      : serial(std::move(serial)),
        hub([this](const Bytes& b) { return pty && pty->write(b); },
            HubSimulator::Options{.keepAlive = Duration{0}, .firstCount = firstCount}) {}

  DiscoveredPort port() const { return {pty->slavePath(), serial}; }
  bool pluggedIn() const { return pty != nullptr; }
  // The line hangs up, as on an unplug.
  void unplug() { pty.reset(); }

  std::string serial;
  std::unique_ptr<PseudoTerminal> pty = std::make_unique<PseudoTerminal>();
  HubSimulator hub;
};

}  // namespace zentik::testing
