/*
 * Turns transport events and their kinds into text; a kind value outside the enum ends in a
 * question mark.
 */
#include "core/transport/link_transport.h"

namespace zentik {

std::string toString(TransportEventKind kind) {
  switch (kind) {
    case TransportEventKind::disconnected:
      return "TransportEventKind.disconnected";
  }
  return "TransportEventKind.?";
}

std::string toString(const TransportEvent& event) {
  return "TransportEvent(" + toString(event.kind) + ", " + event.message + ")";
}

}  // namespace zentik
