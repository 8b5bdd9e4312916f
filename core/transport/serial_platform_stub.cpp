// Placeholder discovery until the real one lands; keeps the connector's
// default arguments linking. (The serial transport is serial_transport.cpp.)
#include <exception>

#include "core/transport/serial_platform.h"

namespace zentik {

Future<std::vector<DiscoveredPort>> discoverSerialPorts(UsbDeviceSpec) {
  return Future<std::vector<DiscoveredPort>>::failed(std::make_exception_ptr(StateError("not available")));
}

}  // namespace zentik
