// How much memory the channel decoder asks for, measured by this program's
// own operator new: what a message costs must stay in proportion to its
// size, whatever counts it declares, or a hostile message of one megabyte
// could make the module ask for gigabytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/channels/channel_codec.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Each block carries its size in front of it, so that delete can count it off.
constexpr std::size_t header = alignof(std::max_align_t);

void* counted(std::size_t size) {
  void* block = std::malloc(size + header);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = liveBytes.fetch_add(size) + size;
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + header;
}

void uncounted(void* p) noexcept {
  if (!p) return;
  void* block = static_cast<char*>(p) - header;
  liveBytes.fetch_sub(*static_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace zentik {
namespace {

// The most memory at one time that decoding `message` took, above what was
// in use before.
std::size_t peakWhileDecoding(const Bytes& message, std::optional<ChannelValue>& result) {
  const std::size_t before = liveBytes.load();
  peakBytes.store(before);
  result = decodeValue(message);
  return peakBytes.load() - before;
}

// Lists inside lists, each declaring as many items as the bytes after its
// count could hold, above a run of `padding` none values: every count passes
// the check against the remaining bytes, yet the message can never be whole.
Bytes nestedListsClaimingEverything(std::size_t padding) {
  Bytes message;
  const int depth = channelMaxDepth;
  std::size_t remaining = padding + static_cast<std::size_t>(depth) * 6;
  for (int level = 0; level < depth; ++level) {
    message.push_back(7);  // a list
    remaining -= 6;
    std::uint64_t n = remaining;
    // Five LEB128 bytes whatever the count, so that each level takes six.
    for (int i = 0; i < 5; ++i) {
      message.push_back(static_cast<std::uint8_t>((n & 0x7f) | (i < 4 ? 0x80 : 0)));
      n >>= 7;
    }
  }
  message.insert(message.end(), padding, 0);  // none, none, none ...
  return message;
}

// A generous constant per input byte: a decoded value takes a few dozen
// bytes, and a growing list may briefly hold its old and new storage.
constexpr std::size_t bytesPerInputByte = 200;

TEST(ChannelCodecMemory, AHostileMegabyteIsRefusedWithinMemoryInProportionToItsSize) {
  for (std::size_t padding : {std::size_t{64} * 1024, std::size_t{1024} * 1024}) {
    const Bytes message = nestedListsClaimingEverything(padding);
    std::optional<ChannelValue> result;
    std::size_t peak = 0;
    ASSERT_NO_THROW(peak = peakWhileDecoding(message, result)) << message.size() << " bytes";
    EXPECT_FALSE(result.has_value()) << message.size() << " bytes";
    EXPECT_LE(peak, bytesPerInputByte * message.size())
        << message.size() << " bytes of message took " << peak << " bytes to decode";
  }
}

TEST(ChannelCodecMemory, AWholeLargeMessageDecodesWithinTheSameProportion) {
  // The same shape made whole: every declared item is there.
  ChannelValue::List inner(64 * 1024, ChannelValue(true));
  ChannelValue value = ChannelValue::List{ChannelValue::List{std::move(inner)}, Bytes(256 * 1024, 0x5a)};
  const Bytes message = encodeValue(value);
  std::optional<ChannelValue> result;
  const std::size_t peak = peakWhileDecoding(message, result);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, value);
  EXPECT_LE(peak, bytesPerInputByte * message.size());
}

}  // namespace
}  // namespace zentik
