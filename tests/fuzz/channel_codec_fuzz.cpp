// Feeds arbitrary bytes to the channel decoder as a value, a method call and
// a reply. Decoding must never crash or overreach, and whatever decodes must
// encode to bytes that decode to the same thing again.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/channel_codec.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentik;
  const std::span<const std::uint8_t> input(data, size);

  if (auto value = decodeValue(input)) {
    require(decodeValue(encodeValue(*value)) == value);
  }
  if (auto call = decodeMethodCall(input)) {
    require(decodeMethodCall(encodeMethodCall(*call)) == call);
  }
  if (auto reply = decodeReply(input)) {
    require(decodeReply(encodeReply(*reply)) == reply);
  }
  return 0;
}
