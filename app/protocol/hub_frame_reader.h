#pragma once
// Turns time-stamped chunks of the Hub's byte stream into frames.
//
// Chunks no more than hubFrameGap apart form one burst. A burst is cut into
// 8-byte groups from its first byte; its frames are reported as they complete.
// The first invalid group makes the reader drop the rest of that burst, and a
// burst that held anything but whole valid frames is reported as garbage once,
// when it closes. Resynchronisation happens only at the start of a burst.
//
// Times are monotonic: a clock step never holds a burst open or closes one.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "platform/runtime/scheduler.h"

namespace zentik {

struct HubFrameRead {
  HubFrame frame;
  bool operator==(const HubFrameRead&) const = default;
};

// One burst (or its tail) held input that was not a whole number of valid frames.
struct HubGarbageRead {
  bool operator==(const HubGarbageRead&) const = default;
};

using HubReadResult = std::variant<HubFrameRead, HubGarbageRead>;

std::string toString(const HubReadResult& result);  // "HubFrameRead(HubFrame(...))" / "HubGarbageRead()"
inline std::ostream& operator<<(std::ostream& os, const HubFrameRead& r) { return os << toString(HubReadResult(r)); }
inline std::ostream& operator<<(std::ostream& os, const HubGarbageRead& r) {
  return os << toString(HubReadResult(r));
}

class HubFrameReader {
 public:
  // Feeds one chunk (possibly empty) that arrived at `time`. A chunk more than
  // hubFrameGap after the previous one first closes the previous burst.
  std::vector<HubReadResult> add(std::span<const std::uint8_t> chunk, MonoTime time);
  // Closes the burst when at least hubFrameGap has passed since its last chunk.
  std::vector<HubReadResult> idle(MonoTime now);
  // Forgets everything; pending bytes are dropped without a garbage result.
  void reset();

 private:
  void _endBurst(std::vector<HubReadResult>& out);
  // Decodes one complete group; false when it is not a frame.
  bool _takeGroup(std::span<const std::uint8_t> group, std::vector<HubReadResult>& out);

  // The bytes of the current burst not yet cut into frames (0 to 7 between calls).
  std::array<std::uint8_t, hubFrameSize> _pending{};
  std::size_t _pendingSize = 0;
  std::optional<MonoTime> _lastChunkAt;
  bool _skipping = false;
};

}  // namespace zentik
