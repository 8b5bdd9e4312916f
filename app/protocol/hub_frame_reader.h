#pragma once
// Turns time-stamped chunks of the Hub's byte stream into frames.
//
// Chunks no more than hubFrameGap apart form one burst. A burst is cut into
// 8-byte groups from its first byte; its frames are reported as they complete.
// The first invalid group makes the reader drop the rest of that burst, and a
// burst that held anything but whole valid frames is reported as garbage once,
// when it closes. Resynchronisation happens only at the start of a burst.
// A burst that drops hubGarbageLimit bytes (its invalid group and what
// follows it) closes there as garbage, though no pause came, and the next
// byte begins a new burst: a device that sends without pause is judged too.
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

// 64 invalid groups' worth of dropped bytes.
inline constexpr std::size_t hubGarbageLimit = 64 * hubFrameSize;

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
  // Cuts groups from a chunk while they are frames; returns what follows the
  // first invalid group (the burst is then skipping), or nothing.
  std::span<const std::uint8_t> _cut(std::span<const std::uint8_t> chunk, std::vector<HubReadResult>& out);
  // Decodes one complete group; false when it is not a frame.
  bool _takeGroup(std::span<const std::uint8_t> group, std::vector<HubReadResult>& out);

  // The bytes of the current burst not yet cut into frames (0 to 7 between calls).
  std::array<std::uint8_t, hubFrameSize> _pending{};
  std::size_t _pendingSize = 0;
  std::optional<MonoTime> _lastChunkAt;
  bool _skipping = false;
  std::size_t _dropped = 0;  // bytes dropped in this burst while skipping
};

}  // namespace zentik
