/*
 * Builds refusal results and the size text quoted in them.
 */
#include "platform/resources/regular_file.h"

#include <utility>

namespace zentik {

RegularFileRead RegularFileRead::refused(std::string reason) { return {Outcome::refused, {}, std::move(reason)}; }

RegularFileRead RegularFileRead::tooLarge(std::size_t maxBytes) {
  return refused("it is larger than " + byteCountText(maxBytes));
}

std::string byteCountText(std::size_t bytes) {
  // Only exact multiples take the larger unit, so nothing is rounded: 65536 gives "64 KiB", 1536
  // stays "1536 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace zentik
