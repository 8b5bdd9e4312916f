// Placeholder entry points until the real discovery and serial transport
// land; keeps the connector's default arguments linking.
#include <exception>

#include "core/transport/serial_platform.h"

namespace zentik {

Future<std::vector<DiscoveredPort>> discoverSerialPorts(UsbDeviceSpec) {
  return Future<std::vector<DiscoveredPort>>::failed(std::make_exception_ptr(StateError("not available")));
}

std::shared_ptr<LinkTransport> createSerialTransport(const DiscoveredPort&, UsbDeviceSpec) { return nullptr; }

}  // namespace zentik
