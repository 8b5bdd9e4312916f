/*
 * Formats a port as text; an empty serial leaves its place blank.
 */
#include "core/transport/discovered_port.h"

namespace zentik {

std::string toString(const DiscoveredPort& port) { return "DiscoveredPort(" + port.path + ", " + port.serial + ")"; }

}  // namespace zentik
