/*
 * Converts between a HubFrame and its 8 bytes, and refuses input that cannot be a frame.
 */
#include "app/protocol/hub_frame.h"

namespace zentik {

std::string toString(const HubFrame& frame) {
  return "HubFrame(count " + std::to_string(frame.count) + ", raw " + std::to_string(frame.raw) + ")";
}

std::optional<HubFrame> decodeHubFrame(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != hubFrameSize) return std::nullopt;
  const int raw = bytes[4];
  if (raw > 24) return std::nullopt;
  // With no marker or checksum, the length, the zone range and these zeros are all that tells a
  // frame from misaligned bytes.
  if (bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 0) return std::nullopt;
  // Widened before shifting, as a byte of 128 or more shifted by 24 would not fit a 32-bit int.
  // Bytes 12, 1, 0, 0 give 12 + 256 = 268.
  const std::uint32_t count = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                              (static_cast<std::uint32_t>(bytes[2]) << 16) |
                              (static_cast<std::uint32_t>(bytes[3]) << 24);
  return HubFrame{static_cast<std::int64_t>(count), raw};
}

std::vector<std::uint8_t> encodeHubFrame(std::uint32_t count, int raw) {
  return {static_cast<std::uint8_t>(count),       static_cast<std::uint8_t>(count >> 8),
          static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24),
          static_cast<std::uint8_t>(raw),         0,
          0,                                      0};
}

}  // namespace zentik
