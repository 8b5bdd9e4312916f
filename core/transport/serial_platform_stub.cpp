// Placeholder entry point until the real serial transport lands; keeps the
// connector's default arguments linking. (Discovery is in port_discovery.cpp.)

#include "core/transport/serial_platform.h"

namespace zentik {

std::shared_ptr<LinkTransport> createSerialTransport(const DiscoveredPort&, UsbDeviceSpec) { return nullptr; }

}  // namespace zentik
