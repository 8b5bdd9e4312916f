#pragma once
// The byte-link contract the connection logic is written against, so that it
// never touches a serial port directly.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/runtime/future.h"
#include "platform/runtime/stream.h"

namespace zentik {

using Bytes = std::vector<std::uint8_t>;

enum class TransportEventKind {
  // The link was lost without being asked to close (unplugged, read failure,
  // port no longer answering).
  disconnected,
};

struct TransportEvent {
  TransportEventKind kind;
  std::string message;  // names the port and the cause
  bool operator==(const TransportEvent&) const = default;
};

std::string toString(TransportEventKind kind);  // "TransportEventKind.disconnected"
std::string toString(const TransportEvent& event);  // "TransportEvent(<kind>, <message>)"
inline std::ostream& operator<<(std::ostream& os, TransportEventKind k) { return os << toString(k); }
inline std::ostream& operator<<(std::ostream& os, const TransportEvent& e) { return os << toString(e); }

// One object stands for one connection attempt to one port.
//
// 1. open() on an open transport returns at once and changes nothing.
// 2. A failed open() leaves no worker running.
// 3. After a successful open(), every received chunk is published on bytes()
//    until the transport is closed or lost. Chunks are never empty.
// 4. A loss publishes one `disconnected` event; the transport then counts as
//    not open.
// 5. close() may be called in any state and always completes; a close that
//    was asked for is not reported as a loss.
// 6. A transport is not reused after close().
// Both streams are broadcast streams with asynchronous delivery; the
// transport never closes them.
class LinkTransport {
 public:
  virtual ~LinkTransport() = default;
  virtual Future<void> open() = 0;
  virtual Future<void> close() = 0;
  virtual Stream<Bytes> bytes() const = 0;
  virtual Stream<TransportEvent> events() const = 0;
};

}  // namespace zentik
