/*
 * Drives the codec's encode and decode functions against each other and against fixed byte
 * strings. Sample values, method calls and replies must come back equal, while cut, lengthened,
 * malformed or too deeply nested messages must yield an empty optional from the decoder. Too deep
 * a value given to the encoder throws instead. The last test repeats both checks with seeded
 * random values and damaged messages, where the only demand on an accepted input is that it
 * survives another round trip.
 */
#include "platform/channels/channel_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace zentik {
namespace {

using List = ChannelValue::List;
using Map = ChannelValue::Map;

// Needs n to be at most b.size(); the truncation loops stay below it, so they never pass the whole
// message.
Bytes prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

Bytes allBytes() {
  Bytes b;
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i));
  return b;
}

// A list nested `depth` levels deep, with a 1 at the bottom.
ChannelValue nested(int depth) {
  // The bare 1 counts as depth 0, so nested(2) is [[1]].
  ChannelValue v = 1;
  for (int i = 0; i < depth; ++i) v = List{v};
  return v;
}

// Both the round-trip test and the truncation test run over this list, so a value added here is
// checked for survival and for rejection at every shorter length.
std::vector<ChannelValue> sampleValues() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      ChannelValue(),
      true,
      false,
      0,
      -1,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      std::int64_t{1} << 53,
      0.0,
      -0.0,
      1.5,
      -2.25e-300,
      std::numeric_limits<double>::denorm_min(),
      nan,
      -nan,
      inf,
      -inf,
      "",
      "setFullScreen",
      "Centre \xE2\x80\x94 recognised \xE2\x9C\x93 \xF0\x9F\x8E\xAF",
      std::string("a\0b", 3),
      std::string(300, 'x'),  // a length that takes two bytes
      Bytes{},
      allBytes(),
      List{},
      List{ChannelValue(), true, 7, 0.5, "x", Bytes{1, 2}, List{}, Map{}},
      Map{},
      Map{{"", 0}, {"details", ChannelValue()}, {"nested", Map{{"list", List{1, List{2, "three"}}}}}},
      nested(channelMaxDepth),
  };
}

// Values that would not arrive as they were written do not compile.
TEST(ChannelCodec, NumbersThatCannotTravelFaithfullyAreRefusedAtCompileTime) {
  // Integers are held as int64, and the upper half of the unsigned 64-bit range has no place
  // there.
  static_assert(!std::is_constructible_v<ChannelValue, std::uint64_t>);
  static_assert(!std::is_constructible_v<ChannelValue, unsigned long long>);
  static_assert(!std::is_constructible_v<ChannelValue, std::size_t>);
  static_assert(!std::is_constructible_v<ChannelValue, char>);
  static_assert(!std::is_constructible_v<ChannelValue, wchar_t>);
  static_assert(!std::is_constructible_v<ChannelValue, char8_t>);
  static_assert(!std::is_constructible_v<ChannelValue, char16_t>);
  static_assert(!std::is_constructible_v<ChannelValue, char32_t>);
  static_assert(!std::is_convertible_v<char, ChannelValue>);
  static_assert(!std::is_convertible_v<std::uint64_t, ChannelValue>);
  // Every integer that fits stays welcome, and bytes are numbers.
  static_assert(std::is_convertible_v<std::int64_t, ChannelValue>);
  static_assert(std::is_convertible_v<std::uint32_t, ChannelValue>);
  static_assert(std::is_convertible_v<std::uint8_t, ChannelValue>);
  static_assert(std::is_convertible_v<std::int8_t, ChannelValue>);
  static_assert(std::is_convertible_v<int, ChannelValue>);
  // 0xFFFFFFFF must arrive as 4294967295; a detour through a signed 32-bit integer would make it
  // -1.
  EXPECT_EQ(ChannelValue(std::uint32_t{0xFFFFFFFF}).get<std::int64_t>(), 0xFFFFFFFF);
  // Likewise 200 would turn into -56 if the byte were taken as signed.
  EXPECT_EQ(ChannelValue(std::uint8_t{200}).get<std::int64_t>(), 200);
  EXPECT_EQ(ChannelValue('a' == 'a').kind(), ChannelValueKind::boolean);
}

TEST(ChannelCodec, EveryKindOfValueSurvivesTheRoundTrip) {
  for (const ChannelValue& v : sampleValues()) {
    auto back = decodeValue(encodeValue(v));
    ASSERT_TRUE(back.has_value()) << v;
    // The samples include NaNs, so this relies on ChannelValue's equality differing from that of
    // double, under which a NaN is unequal even to itself.
    EXPECT_EQ(*back, v);
    EXPECT_EQ(back->kind(), v.kind()) << v;
  }
}

TEST(ChannelCodec, RealsKeepTheirExactBitsIncludingNaNAndSignedZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto back = decodeValue(encodeValue(nan));
  ASSERT_TRUE(back && back->is<double>());
  EXPECT_TRUE(std::isnan(back->get<double>()));
  auto zero = decodeValue(encodeValue(-0.0));
  ASSERT_TRUE(zero && zero->is<double>());
  // The sign bit is asked for because -0.0 == 0.0 holds for doubles and would hide a lost sign.
  EXPECT_TRUE(std::signbit(zero->get<double>()));
  // Equality is exact: kinds never blur into each other.
  EXPECT_NE(ChannelValue(0.0), ChannelValue(-0.0));
  EXPECT_NE(ChannelValue(1), ChannelValue(1.0));
  EXPECT_NE(ChannelValue(true), ChannelValue(1));
  EXPECT_NE(ChannelValue(""), ChannelValue(Bytes{}));
  EXPECT_NE(ChannelValue(), ChannelValue(false));
}

TEST(ChannelCodec, MethodCallsSurviveTheRoundTrip) {
  const std::vector<MethodCall> calls = {
      {"setFullScreen", true},
      {"setFullScreen", ChannelValue()},
      {"load", allBytes()},
      {"play", ChannelValue()},
      {"", List{1, "x"}},
      {"m\xC3\xA9thode", Map{{"k", -3.5}}},
  };
  for (const MethodCall& call : calls) {
    auto back = decodeMethodCall(encodeMethodCall(call));
    ASSERT_TRUE(back.has_value()) << call;
    EXPECT_EQ(*back, call);
  }
}

TEST(ChannelCodec, TheThreeReplyKindsSurviveTheRoundTrip) {
  const std::vector<ChannelReply> replies = {
      SuccessReply{},
      SuccessReply{List{1, "two", Bytes{3}}},
      ErrorReply{"not_played", "PlaySound failed", {}},
      ErrorReply{"", "", Map{{"why", "because"}}},
      NotImplementedReply{},
  };
  for (const ChannelReply& reply : replies) {
    auto back = decodeReply(encodeReply(reply));
    ASSERT_TRUE(back.has_value()) << reply;
    EXPECT_EQ(*back, reply);
  }
  // An empty message therefore has a meaning as a reply, though it is malformed as a value or a
  // method call.
  EXPECT_EQ(encodeNotImplemented(), Bytes{}) << "not implemented is the empty reply";
  EXPECT_EQ(encodeSuccess(), encodeReply(SuccessReply{}));
  EXPECT_EQ(encodeError("c", "m"), encodeReply(ErrorReply{"c", "m", {}}));
}

// Module and host must agree byte for byte; this pins the layout they share.
TEST(ChannelCodec, WireFormIsStable) {
  // The method name is written as a text value, tag 5, length 4 and the letters, and the argument
  // follows it directly: a lone 0 for none here, and tag 6, length 1 and the byte in the next
  // line.
  EXPECT_EQ(encodeMethodCall({"play", ChannelValue()}), (Bytes{5, 4, 'p', 'l', 'a', 'y', 0}));
  EXPECT_EQ(encodeMethodCall({"load", Bytes{0xAB}}), (Bytes{5, 4, 'l', 'o', 'a', 'd', 6, 1, 0xAB}));
  // After tag 3 come eight bytes of two's complement, lowest byte first, so -2 starts with 0xFE.
  EXPECT_EQ(encodeValue(std::int64_t{-2}), (Bytes{3, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Lengths go in groups of seven bits: 300 is 2 * 128 + 44, so it needs two bytes, between one
  // byte of tag and 300 of text.
  EXPECT_EQ(encodeValue(std::string(300, 'x')).size(), 1u + 2u + 300u);
  // The leading 1 marks an error. Its code and message carry a length but no text tag, unlike a
  // method name, and the closing 0 is the absent details value.
  EXPECT_EQ(encodeError("c", "m"), (Bytes{1, 1, 'c', 1, 'm', 0}));
  // The leading 0 marks success, and true is a tag alone, with no byte after it.
  EXPECT_EQ(encodeSuccess(true), (Bytes{0, 2}));
}

TEST(ChannelCodec, EveryTruncationAndAnyTrailingByteIsRejected) {
  std::vector<Bytes> values;
  for (const ChannelValue& v : sampleValues()) values.push_back(encodeValue(v));
  const Bytes call = encodeMethodCall({"load", Map{{"wav", allBytes()}, {"n", 2.5}}});
  const Bytes error = encodeError("bad_argument", "load takes the WAV's bytes", List{1, "x"});
  const Bytes success = encodeSuccess(Map{{"a", List{true}}});

  for (const Bytes& b : values) {
    for (std::size_t n = 0; n < b.size(); ++n) EXPECT_FALSE(decodeValue(prefix(b, n))) << n << " of " << b.size();
    Bytes longer = b;
    // A 0 is a complete none value by itself, so the decoder has to refuse it for standing after
    // the end, not for being unreadable.
    longer.push_back(0);
    EXPECT_FALSE(decodeValue(longer));
  }
  for (std::size_t n = 0; n < call.size(); ++n) EXPECT_FALSE(decodeMethodCall(prefix(call, n))) << n;
  // A reply cut to nothing is the not-implemented reply; any other cut is malformed.
  for (const Bytes* reply : {&error, &success}) {
    for (std::size_t n = 1; n < reply->size(); ++n) EXPECT_FALSE(decodeReply(prefix(*reply, n))) << n;
  }
  Bytes longCall = call;
  longCall.push_back(0);
  EXPECT_FALSE(decodeMethodCall(longCall));
  Bytes longReply = success;
  longReply.push_back(0);
  EXPECT_FALSE(decodeReply(longReply));
}

TEST(ChannelCodec, MalformedShapesAreRejected) {
  // Declared counts must be checked against the bytes that remain. The map claims 3 entries, each
  // needing at least a key length and a value tag, so 6 bytes, but only 4 follow. The repeated key
  // is different: its bytes are whole, and it is refused rather than letting one entry win.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"unknown value tag", {9}},
      {"text far longer than the message", {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 'a'}},
      {"byte list far longer than the message", {6, 0x80, 0x80, 0x80, 0x80, 0x01, 0}},
      {"list of 2^40 items in a few bytes", {7, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20, 0, 0, 0}},
      {"map of more entries than bytes", {8, 0x03, 0, 0, 0, 0}},
      {"length that never ends", {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"map naming one key twice", {8, 2, 1, 'k', 0, 1, 'k', 1}},
      {"integer cut short", {3, 1, 2, 3}},
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(decodeValue(bytes)) << what;
    // A leading 0 turns the same bytes into the body of a success reply, so the reply decoder has
    // to refuse them too.
    Bytes asSuccess{0};
    asSuccess.insert(asSuccess.end(), bytes.begin(), bytes.end());
    EXPECT_FALSE(decodeReply(asSuccess)) << what << " in a reply";
  }
  EXPECT_FALSE(decodeReply(Bytes{2, 0})) << "unknown reply kind";
  EXPECT_FALSE(decodeMethodCall(encodeValue(true))) << "a bare value";
  // An integer followed by none has the shape of a method call in everything but the kind of its
  // name.
  Bytes numberAsName = encodeValue(5);
  Bytes none = encodeValue(ChannelValue());
  numberAsName.insert(numberAsName.end(), none.begin(), none.end());
  EXPECT_FALSE(decodeMethodCall(numberAsName)) << "a method name that is not text";
}

TEST(ChannelCodec, NestingIsLimitedOnBothSides) {
  EXPECT_TRUE(decodeValue(encodeValue(nested(channelMaxDepth))));
  EXPECT_THROW(encodeValue(nested(channelMaxDepth + 1)), std::invalid_argument);
  // Maps count towards the limit as lists do: this one adds a level around a value already at the
  // maximum.
  EXPECT_THROW(encodeValue(Map{{"deep", nested(channelMaxDepth)}}), std::invalid_argument);

  // Hostile input: a list inside a list, a hundred thousand times over.
  Bytes deep;
  // Each pair opens a list of one item, and the final 0 fills the innermost, so every count is
  // true and only the depth limit can refuse the message. Recursing through all of it could
  // exhaust the stack.
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {7, 1});
  deep.push_back(0);
  EXPECT_FALSE(decodeValue(deep));
  Bytes deepMaps;
  // The same with maps of one entry, where the 0 is the length of an empty key.
  for (int i = 0; i < 100000; ++i) deepMaps.insert(deepMaps.end(), {8, 1, 0});
  deepMaps.push_back(0);
  EXPECT_FALSE(decodeValue(deepMaps));
}

// Random values round-trip; random and mutated messages never crash the
// decoder, and whatever decodes encodes back to the same thing.
class RandomValues {
 public:
  // A fixed seed repeats the same inputs on each run with the same standard library, so a failure
  // can be reproduced.
  explicit RandomValues(std::uint32_t seed) : _rng(seed) {}

  ChannelValue value(int depth = 0) {
    // From depth 6 on, only 0 to 6 can be drawn, which leaves out lists and maps and so ends the
    // recursion: at most six containers nest. That bound must stay within channelMaxDepth, or
    // encoding a generated value would throw.
    switch (pick(depth < 6 ? 9 : 7)) {
      case 0:
        return ChannelValue();
      case 1:
        return pick(2) == 1;
      case 2:
        return static_cast<std::int64_t>(_rng());
      case 3:
        // Reinterpreting random bits, rather than drawing from a range, also reaches NaNs,
        // infinities and denormals.
        return std::bit_cast<double>(static_cast<std::uint64_t>(_rng()));
      case 4:
        return text();
      case 5: {
        Bytes b(pick(20));
        for (auto& x : b) x = static_cast<std::uint8_t>(_rng());
        return b;
      }
      case 7: {
        List l(pick(5));
        for (auto& x : l) x = value(depth + 1);
        return l;
      }
      case 8: {
        Map m;
        // Two equal random keys overwrite each other, so the map may end up smaller than the count
        // drawn, but it never holds a duplicate.
        for (int i = pick(5); i > 0; --i) m[text()] = value(depth + 1);
        return m;
      }
      default:  // 6
        return std::string("Centre \xE2\x9C\x93");
    }
  }

  // Makes one to four edits on its own copy: overwrite a byte, remove one, insert one or cut the
  // end off. Earlier edits may leave nothing, so the first two check for an empty message before
  // picking a position.
  Bytes mutate(Bytes b) {
    for (int i = pick(4); i >= 0; --i) {
      switch (pick(4)) {
        case 0:
          if (!b.empty()) b[pick(b.size())] = static_cast<std::uint8_t>(_rng());
          break;
        case 1:
          if (!b.empty()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size())));
          break;
        case 2:
          // The added 1 allows insertion at the very end and keeps the range valid for an empty
          // message.
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), static_cast<std::uint8_t>(_rng()));
          break;
        default:
          // The new size is at most the old one, so this only shortens.
          b.resize(pick(b.size() + 1));
      }
    }
    return b;
  }

  Bytes noise() {
    Bytes b(pick(32));
    for (auto& x : b) x = static_cast<std::uint8_t>(pick(12));  // mostly small: valid tags and lengths
    return b;
  }

  // The distribution includes both bounds, hence n - 1. n must be at least 1, since 0 would wrap
  // round to the largest size_t.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(_rng); }

 private:
  std::string text() {
    std::string s(pick(8), ' ');
    for (auto& c : s) c = static_cast<char>('a' + pick(26));
    return s;
  }

  std::mt19937_64 _rng;
};

TEST(ChannelCodec, RandomValuesRoundTripAndRandomBytesNeverBreakTheDecoder) {
  RandomValues random(20261215);
  int decodedMutants = 0;
  for (int i = 0; i < 3000; ++i) {
    const MethodCall call{"m" + std::to_string(i), random.value()};
    const Bytes encoded = encodeMethodCall(call);
    auto back = decodeMethodCall(encoded);
    ASSERT_TRUE(back.has_value()) << call;
    ASSERT_EQ(*back, call);

    for (const Bytes& input : {random.mutate(encoded), random.noise()}) {
      if (auto v = decodeValue(input)) {
        // Optionals are compared, so a re-encoded value that no longer decodes fails as well.
        // encodeValue throws beyond the depth limit, so a decoder accepting deeper nesting than
        // the encoder would also show here.
        ASSERT_EQ(decodeValue(encodeValue(*v)), v);
        ++decodedMutants;
      }
      if (auto c = decodeMethodCall(input)) {
        ASSERT_EQ(decodeMethodCall(encodeMethodCall(*c)), c);
      }
      if (auto r = decodeReply(input)) {
        ASSERT_EQ(decodeReply(encodeReply(*r)), r);
      }
    }
  }
  // The checks above run only on inputs that decode, so a decoder refusing all of them would
  // otherwise pass. Despite its name, the counter includes noise as well as mutated messages.
  EXPECT_GT(decodedMutants, 0) << "the random inputs never reached a successful decode";
}

}  // namespace
}  // namespace zentik
