// Feeds arbitrary bytes to the channel decoder as a value, a method call and
// a reply. Decoding must never crash or overreach, must take memory only in
// proportion to the bytes it was given, and whatever decodes must encode to
// bytes that decode to the same thing again.

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/channels/channel_codec.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Bytes in use by the whole program (counted from when the hooks went in,
// so it may go below zero), and the most seen since the last reset, kept by
// the sanitizer's allocation hooks.
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void onAllocate(const volatile void*, std::size_t size) {
  const auto bytes = static_cast<std::int64_t>(size);
  const std::int64_t now = liveBytes.fetch_add(bytes) + bytes;
  std::int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

void onFree(const volatile void* p) {
  if (p) liveBytes.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
}

// A decoded value costs a few dozen bytes for each byte of input at most
// (a growing list briefly holds its old and its new storage); a decoder that
// trusts declared counts costs thousands.
constexpr std::int64_t bytesPerInputByte = 256;
constexpr std::int64_t slack = 4096;

template <class Decode>
auto measured(std::size_t inputSize, Decode decode) {
  const std::int64_t before = liveBytes.load();
  peakBytes.store(before);
  auto result = decode();
  require(peakBytes.load() - before <= bytesPerInputByte * static_cast<std::int64_t>(inputSize) + slack);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentik;
  const std::span<const std::uint8_t> input(data, size);

  if (auto value = measured(size, [&] { return decodeValue(input); })) {
    require(decodeValue(encodeValue(*value)) == value);
  }
  if (auto call = measured(size, [&] { return decodeMethodCall(input); })) {
    require(decodeMethodCall(encodeMethodCall(*call)) == call);
  }
  if (auto reply = measured(size, [&] { return decodeReply(input); })) {
    require(decodeReply(encodeReply(*reply)) == reply);
  }
  return 0;
}
