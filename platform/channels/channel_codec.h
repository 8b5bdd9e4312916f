#pragma once
// Values, method calls and replies as they travel between the module and the
// host over a named channel, and the binary form they take there.
//
// Wire form (all multi-byte numbers little-endian):
//
//   value    := tag payload
//     0 none          -
//     1 false         -
//     2 true          -
//     3 integer       8 bytes, two's complement
//     4 real          8 bytes, IEEE 754 binary64 (NaN payloads kept)
//     5 text          length, UTF-8 bytes (carried as they are)
//     6 byte list     length, bytes
//     7 list          count, count values
//     8 map           count, count × (key length, key bytes, value)
//   length, count := unsigned LEB128, at most 9 bytes
//
//   method call := value(text: method name) value(argument)
//   reply       := empty                                  not implemented
//                | 0x00 value                             success
//                | 0x01 text(code) text(message) value    error
//
// A message must be consumed exactly: trailing bytes make it malformed.
// Decoding takes any bytes: it never reads past the end, checks every length
// against the bytes that remain before it allocates, grows lists with the
// items that really decode rather than the count a message declares (so its
// memory stays in proportion to the message), refuses nesting deeper than
// `channelMaxDepth` and refuses a map that names one key twice. The
// encoder refuses values nested deeper than that, so that whatever it writes
// the decoder reads back.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zentik {

using Bytes = std::vector<std::uint8_t>;

// How many lists and maps may be nested inside one another in a value.
inline constexpr int channelMaxDepth = 32;

enum class ChannelValueKind { none, boolean, integer, real, text, bytes, list, map };

// One value on a channel. Maps are keyed by text (kept sorted by key).
// Equality compares reals by their bits, so NaN equals the same NaN and
// 0.0 differs from -0.0: two values are equal when they encode alike.
class ChannelValue {
  template <class C>
  static constexpr bool isCharacter = std::is_same_v<C, char> || std::is_same_v<C, wchar_t> ||
                                      std::is_same_v<C, char8_t> || std::is_same_v<C, char16_t> ||
                                      std::is_same_v<C, char32_t>;
  template <class I>
  static constexpr bool isWideUnsigned =
      std::is_integral_v<I> && std::is_unsigned_v<I> && !std::is_same_v<I, bool> && sizeof(I) >= sizeof(std::int64_t);

 public:
  using List = std::vector<ChannelValue>;
  using Map = std::map<std::string, ChannelValue>;
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, List, Map>;

  ChannelValue() = default;
  ChannelValue(std::nullptr_t) {}
  ChannelValue(bool v) : _v(v) {}
  // Any integer that fits the signed 64 bits of the wire.
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !isCharacter<I> && !isWideUnsigned<I>)
  ChannelValue(I v) : _v(static_cast<std::int64_t>(v)) {}
  // Refused at compile time: a character is text, not a number, and an
  // unsigned 64-bit number above the signed range would arrive negative.
  template <class I>
    requires(isCharacter<I> || isWideUnsigned<I>)
  ChannelValue(I v) = delete;
  ChannelValue(double v) : _v(v) {}
  ChannelValue(std::string v) : _v(std::move(v)) {}
  ChannelValue(const char* v) : _v(std::string(v)) {}
  ChannelValue(Bytes v) : _v(std::move(v)) {}
  ChannelValue(List v) : _v(std::move(v)) {}
  ChannelValue(Map v) : _v(std::move(v)) {}

  ChannelValueKind kind() const { return static_cast<ChannelValueKind>(_v.index()); }
  bool isNone() const { return kind() == ChannelValueKind::none; }

  // is<bool>(), get<Bytes>(), getIf<std::string>() ...; get throws
  // std::bad_variant_access for another kind.
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(_v);
  }
  template <class T>
  const T& get() const {
    return std::get<T>(_v);
  }
  template <class T>
  const T* getIf() const {
    return std::get_if<T>(&_v);
  }
  const Storage& storage() const { return _v; }

  friend bool operator==(const ChannelValue& a, const ChannelValue& b);

 private:
  Storage _v;
};

std::string toString(ChannelValueKind kind);
std::string toString(const ChannelValue& value);
std::ostream& operator<<(std::ostream& os, const ChannelValue& value);

struct MethodCall {
  std::string method;
  ChannelValue argument;
  bool operator==(const MethodCall&) const = default;
};

std::string toString(const MethodCall& call);
std::ostream& operator<<(std::ostream& os, const MethodCall& call);

struct SuccessReply {
  ChannelValue value;
  bool operator==(const SuccessReply&) const = default;
};
struct ErrorReply {
  std::string code;
  std::string message;
  ChannelValue details;
  bool operator==(const ErrorReply&) const = default;
};
struct NotImplementedReply {
  bool operator==(const NotImplementedReply&) const = default;
};
using ChannelReply = std::variant<SuccessReply, ErrorReply, NotImplementedReply>;

std::string toString(const ChannelReply& reply);
std::ostream& operator<<(std::ostream& os, const ChannelReply& reply);

// Throws std::invalid_argument for a value nested deeper than channelMaxDepth.
Bytes encodeValue(const ChannelValue& value);
std::optional<ChannelValue> decodeValue(std::span<const std::uint8_t> bytes);

Bytes encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes);

Bytes encodeSuccess(const ChannelValue& value = {});
Bytes encodeError(const std::string& code, const std::string& message, const ChannelValue& details = {});
Bytes encodeNotImplemented();
Bytes encodeReply(const ChannelReply& reply);
// None for bytes that are not a reply.
std::optional<ChannelReply> decodeReply(std::span<const std::uint8_t> bytes);

}  // namespace zentik
