#pragma once
// The two entry points through which the connector reaches the system.

#include <memory>
#include <vector>

#include "core/transport/discovered_port.h"
#include "core/transport/link_transport.h"
#include "core/transport/usb_device_spec.h"
#include "platform/runtime/future.h"

namespace zentik {

// The serial ports present now whose USB identity matches `spec`, in the
// system's enumeration order. Runs the enumeration on a short-lived worker;
// an enumeration failure fails the returned future.
Future<std::vector<DiscoveredPort>> discoverSerialPorts(UsbDeviceSpec spec);

// A new, not yet opened transport for `port`. Touches nothing before open().
std::shared_ptr<LinkTransport> createSerialTransport(const DiscoveredPort& port, UsbDeviceSpec spec);

}  // namespace zentik
