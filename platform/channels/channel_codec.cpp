/*
 * Turns channel values, method calls and replies into bytes and back, and renders them as readable
 * text. Writer appends to a buffer it owns, while Reader moves a position through bytes it only
 * borrows; both recurse through `value`, passing the nesting depth along. The encode and decode
 * functions at the end add the framing for calls and replies, and the decoders also insist that
 * nothing is left over. Encoding reports too deep a value by throwing, whereas decoding reports
 * malformed input with an empty optional. Printer serves only the text form, which is never parsed
 * back here.
 */
#include "platform/channels/channel_codec.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace zentik {

namespace {

// These numbers are the wire format and must stay as they are. They are not the indexes of
// ChannelValue's variant: a boolean takes two tags, so a real is tag 4 but index 3.
enum Tag : std::uint8_t {
  tagNone = 0,
  tagFalse = 1,
  tagTrue = 2,
  tagInteger = 3,
  tagReal = 4,
  tagText = 5,
  tagBytes = 6,
  tagList = 7,
  tagMap = 8,
};

// "Not implemented" has no tag, since it is the empty message.
enum ReplyTag : std::uint8_t { replySuccess = 0, replyError = 1 };

// A LEB128 length of up to 9 bytes carries 63 bits: more than any message.
constexpr int maxLengthBytes = 9;

class Writer {
 public:
  // Moves the buffer out, so it is the last call on a writer.
  Bytes take() { return std::move(_out); }

  void byte(std::uint8_t b) { _out.push_back(b); }

  // Shifting puts the lowest byte first whatever the machine's own byte order: 0x0102 is written
  // as 02 01 and six zero bytes.
  void fixed64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) _out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  // Seven bits per byte, lowest first, with the top bit set while more follow. 300 is written as
  // AC 02: its low seven bits are 0x2C, plus 0x80, and 300 >> 7 is 2. Zero still takes one byte.
  void length(std::uint64_t n) {
    while (n >= 0x80) {
      _out.push_back(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    _out.push_back(static_cast<std::uint8_t>(n));
  }

  // The length counts bytes, not characters. No tag is written, so map keys and error texts can
  // use this directly.
  void text(const std::string& s) {
    length(s.size());
    _out.insert(_out.end(), s.begin(), s.end());
  }

  // The stored type selects the `_write` overload. `depth` is the number of lists and maps already
  // around this value.
  void value(const ChannelValue& v, int depth) {
    std::visit([&](const auto& x) { _write(x, depth); }, v.storage());
  }

 private:
  void _write(std::monostate, int) { byte(tagNone); }
  void _write(bool b, int) { byte(b ? tagTrue : tagFalse); }
  void _write(std::int64_t i, int) {
    byte(tagInteger);
    fixed64(static_cast<std::uint64_t>(i));
  }
  void _write(double d, int) {
    byte(tagReal);
    // Copies the bits unchanged, which keeps the sign of zero and NaN payloads.
    fixed64(std::bit_cast<std::uint64_t>(d));
  }
  void _write(const std::string& s, int) {
    byte(tagText);
    text(s);
  }
  void _write(const Bytes& b, int) {
    byte(tagBytes);
    length(b.size());
    _out.insert(_out.end(), b.begin(), b.end());
  }
  void _write(const ChannelValue::List& list, int depth) {
    _enter(depth);
    byte(tagList);
    length(list.size());
    for (const auto& item : list) value(item, depth + 1);
  }
  void _write(const ChannelValue::Map& map, int depth) {
    _enter(depth);
    byte(tagMap);
    length(map.size());
    // The map iterates in key order, so equal maps give the same bytes however they were filled.
    for (const auto& [key, item] : map) {
      text(key);
      value(item, depth + 1);
    }
  }
  static void _enter(int depth) {
    // The outermost container has depth 0, so 32 nested containers pass and the 33rd throws. Plain
    // values are not checked and may sit inside the 32nd.
    if (depth >= channelMaxDepth) {
      throw std::invalid_argument("channel value nested deeper than " + std::to_string(channelMaxDepth) +
                                  " levels");
    }
  }

  Bytes _out;
};

// Reads from a byte span; every read checks what remains first, and a failed
// read leaves the reader failed for good.
class Reader {
 public:
  // The span does not own the bytes; they must outlive the reader. What is read out is copied.
  explicit Reader(std::span<const std::uint8_t> in) : _in(in) {}

  bool atEnd() const { return _pos == _in.size(); }
  // Cannot wrap around, because `_pos` moves only after a check that the bytes are there.
  std::size_t remaining() const { return _in.size() - _pos; }

  std::optional<std::uint8_t> byte() {
    if (remaining() < 1) return std::nullopt;
    return _in[_pos++];
  }

  std::optional<std::uint64_t> fixed64() {
    if (remaining() < 8) return std::nullopt;
    std::uint64_t v = 0;
    // Each byte is widened before the shift; as a plain int it could not be shifted by up to 56
    // bits.
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(_in[_pos + i]) << (8 * i);
    _pos += 8;
    return v;
  }

  // A length or count of items each taking at least `minItemSize` bytes;
  // refused when that many items cannot fit in what remains.
  std::optional<std::size_t> length(std::size_t minItemSize) {
    std::uint64_t n = 0;
    for (int i = 0; i < maxLengthBytes; ++i) {
      auto b = byte();
      if (!b) return std::nullopt;
      // The reverse of Writer::length: AC 02 gives 0x2C, then 2 << 7, together 300. With nine
      // bytes at most the shift stays at 56 or below. Padded forms are accepted too, so 80 00
      // reads as 0.
      n |= static_cast<std::uint64_t>(*b & 0x7f) << (7 * i);
      if ((*b & 0x80) == 0) {
        // Dividing avoids the overflow that multiplying a huge count could cause. With 5 bytes
        // left and items of at least 2, the limit is 2, so a count of 3 is refused.
        if (n > remaining() / minItemSize) return std::nullopt;
        return static_cast<std::size_t>(n);
      }
    }
    // The ninth byte still announced another one.
    return std::nullopt;
  }

  std::optional<std::string> text() {
    auto n = length(1);
    if (!n) return std::nullopt;
    // `length(1)` has already made sure that this many bytes remain. They are not checked for
    // being UTF-8.
    std::string s(reinterpret_cast<const char*>(_in.data() + _pos), *n);
    _pos += *n;
    return s;
  }

  std::optional<Bytes> bytes() {
    auto n = length(1);
    if (!n) return std::nullopt;
    Bytes b(_in.begin() + static_cast<std::ptrdiff_t>(_pos), _in.begin() + static_cast<std::ptrdiff_t>(_pos + *n));
    _pos += *n;
    return b;
  }

  // Reads one value and everything nested in it. A failure at any level passes up as an empty
  // optional, so no partly decoded value comes out.
  std::optional<ChannelValue> value(int depth) {
    auto tag = byte();
    if (!tag) return std::nullopt;
    switch (*tag) {
      case tagNone:
        return ChannelValue();
      case tagFalse:
        return ChannelValue(false);
      case tagTrue:
        return ChannelValue(true);
      case tagInteger: {
        auto v = fixed64();
        if (!v) return std::nullopt;
        return ChannelValue(static_cast<std::int64_t>(*v));
      }
      case tagReal: {
        auto v = fixed64();
        if (!v) return std::nullopt;
        return ChannelValue(std::bit_cast<double>(*v));
      }
      case tagText: {
        auto s = text();
        if (!s) return std::nullopt;
        return ChannelValue(std::move(*s));
      }
      case tagBytes: {
        auto b = bytes();
        if (!b) return std::nullopt;
        return ChannelValue(std::move(*b));
      }
      case tagList:
        return _list(depth);
      case tagMap:
        return _map(depth);
      default:
        // An unknown tag gives no hint of its payload's size, so nothing after it could be read
        // either.
        return std::nullopt;
    }
  }

 private:
  std::optional<ChannelValue> _list(int depth) {
    // The same limit as in Writer::_enter; the two must change together, or the encoder could
    // write what this refuses.
    if (depth >= channelMaxDepth) return std::nullopt;
    auto n = length(1);  // every value takes at least its tag
    if (!n) return std::nullopt;
    // No reserve of the declared count: the items are not there yet, and a
    // count may claim every remaining byte at each level of nesting. The
    // list grows with what really decodes.
    ChannelValue::List items;
    for (std::size_t i = 0; i < *n; ++i) {
      auto item = value(depth + 1);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return ChannelValue(std::move(items));
  }

  std::optional<ChannelValue> _map(int depth) {
    if (depth >= channelMaxDepth) return std::nullopt;
    auto n = length(2);  // a key's length and a value's tag
    if (!n) return std::nullopt;
    ChannelValue::Map entries;
    for (std::size_t i = 0; i < *n; ++i) {
      auto key = text();
      if (!key) return std::nullopt;
      auto item = value(depth + 1);
      if (!item) return std::nullopt;
      // `emplace` reports false when the key is already there. Keys may arrive in any order; the
      // map sorts them.
      if (!entries.emplace(std::move(*key), std::move(*item)).second) return std::nullopt;
    }
    return ChannelValue(std::move(entries));
  }

  std::span<const std::uint8_t> _in;
  std::size_t _pos = 0;
};

// Puts the text in double quotes and a backslash before each quote or backslash inside it.
void quote(std::ostream& os, const std::string& s) { os << std::quoted(s); }

// Declared ahead because Printer calls it for nested items, while it is itself built on Printer.
void print(std::ostream& os, const ChannelValue& v);

struct Printer {
  std::ostream& os;
  void operator()(std::monostate) const { os << "none"; }
  void operator()(bool b) const { os << (b ? "true" : "false"); }
  void operator()(std::int64_t i) const { os << i; }
  void operator()(double d) const {
    // A separate stream keeps the precision setting out of `os`. Seventeen digits are enough to
    // tell any two doubles apart, at the price of 0.1 showing as 0.10000000000000001.
    std::ostringstream s;
    s << std::setprecision(17) << d;
    os << s.str();
    // Marks a whole real as a real: 2.0 would print as "2", like the integer. Infinities and NaN
    // get no suffix.
    if (std::isfinite(d) && s.str().find_first_of(".e") == std::string::npos) os << ".0";
  }
  void operator()(const std::string& s) const { quote(os, s); }
  void operator()(const Bytes& b) const {
    os << "bytes[" << b.size() << "]";
    // Longer byte lists show only their size; the two bytes 1 and 255 print as bytes[2](01 ff).
    // `std::dec` has to follow each byte because `std::hex` would stay in force for later numbers.
    if (b.size() <= 16) {
      os << "(";
      for (std::size_t i = 0; i < b.size(); ++i) {
        os << (i ? " " : "") << std::hex << std::setw(2) << std::setfill('0') << int(b[i]) << std::dec;
      }
      os << ")";
    }
  }
  void operator()(const ChannelValue::List& list) const {
    os << "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) os << ", ";
      print(os, list[i]);
    }
    os << "]";
  }
  void operator()(const ChannelValue::Map& map) const {
    os << "{";
    bool first = true;
    for (const auto& [key, item] : map) {
      if (!first) os << ", ";
      first = false;
      quote(os, key);
      os << ": ";
      print(os, item);
    }
    os << "}";
  }
};

void print(std::ostream& os, const ChannelValue& v) { std::visit(Printer{os}, v.storage()); }

}  // namespace

bool operator==(const ChannelValue& a, const ChannelValue& b) {
  // Must come first: `std::get<double>` on `b` below throws if it holds another kind.
  if (a._v.index() != b._v.index()) return false;
  if (const double* x = std::get_if<double>(&a._v)) {
    return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b._v));
  }
  // Lists and maps compare their items through this same operator, so reals inside them are
  // compared by bits as well.
  return a._v == b._v;
}

std::string toString(ChannelValueKind kind) {
  // In the order of ChannelValueKind, which in turn follows the variant's alternatives; a new kind
  // needs its place in all three.
  static constexpr const char* names[] = {"none", "boolean", "integer", "real", "text", "bytes", "list", "map"};
  return std::string("ChannelValueKind.") + names[static_cast<int>(kind)];
}

std::string toString(const ChannelValue& value) {
  std::ostringstream os;
  print(os, value);
  return os.str();
}

// Formats through a string of its own, so number settings on `os`, such as hexadecimal, do not
// change the result.
std::ostream& operator<<(std::ostream& os, const ChannelValue& value) { return os << toString(value); }

std::string toString(const MethodCall& call) {
  std::ostringstream os;
  os << "MethodCall(";
  quote(os, call.method);
  os << ", " << toString(call.argument) << ")";
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const MethodCall& call) { return os << toString(call); }

std::string toString(const ChannelReply& reply) {
  std::ostringstream os;
  if (auto* s = std::get_if<SuccessReply>(&reply)) {
    os << "SuccessReply(" << s->value << ")";
  } else if (auto* e = std::get_if<ErrorReply>(&reply)) {
    os << "ErrorReply(";
    quote(os, e->code);
    os << ", ";
    quote(os, e->message);
    os << ", " << e->details << ")";
  } else {
    os << "NotImplementedReply()";
  }
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const ChannelReply& reply) { return os << toString(reply); }

Bytes encodeValue(const ChannelValue& value) {
  Writer w;
  w.value(value, 0);
  return w.take();
}

std::optional<ChannelValue> decodeValue(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  auto v = r.value(0);
  // A complete value followed by even one more byte is refused.
  if (!v || !r.atEnd()) return std::nullopt;
  return v;
}

Bytes encodeMethodCall(const MethodCall& call) {
  Writer w;
  // The name is written as a full value, tag included. Method "a" without an argument becomes 05
  // 01 61 00.
  w.value(ChannelValue(call.method), 0);
  w.value(call.argument, 0);
  return w.take();
}

std::optional<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  auto method = r.value(0);
  // Any value can stand first in the bytes, but only text can be a method name.
  if (!method || !method->is<std::string>()) return std::nullopt;
  auto argument = r.value(0);
  if (!argument || !r.atEnd()) return std::nullopt;
  return MethodCall{method->get<std::string>(), std::move(*argument)};
}

Bytes encodeSuccess(const ChannelValue& value) {
  Writer w;
  w.byte(replySuccess);
  w.value(value, 0);
  return w.take();
}

Bytes encodeError(const std::string& code, const std::string& message, const ChannelValue& details) {
  Writer w;
  w.byte(replyError);
  // Code and message go without a tag, unlike a method's name, because their place already says
  // they are text.
  w.text(code);
  w.text(message);
  w.value(details, 0);
  return w.take();
}

Bytes encodeNotImplemented() { return {}; }

Bytes encodeReply(const ChannelReply& reply) {
  if (auto* s = std::get_if<SuccessReply>(&reply)) return encodeSuccess(s->value);
  if (auto* e = std::get_if<ErrorReply>(&reply)) return encodeError(e->code, e->message, e->details);
  return encodeNotImplemented();
}

// Keeps two outcomes apart: empty input is a valid NotImplementedReply, while an empty optional
// means the bytes are malformed. A lone 00 is malformed, since the value is missing; success
// without a result is 00 00.
std::optional<ChannelReply> decodeReply(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  auto kind = r.byte();
  if (!kind) return NotImplementedReply{};
  if (*kind == replySuccess) {
    auto value = r.value(0);
    if (!value || !r.atEnd()) return std::nullopt;
    // Built in place: moving a value into a fresh variant trips a false
    // "maybe uninitialized" warning in GCC 12.
    std::optional<ChannelReply> reply(std::in_place, std::in_place_type<SuccessReply>);
    std::get<SuccessReply>(*reply).value = std::move(*value);
    return reply;
  }
  if (*kind == replyError) {
    auto code = r.text();
    // Each part is read only if the one before it succeeded. `details` being present therefore
    // proves that `code` and `message` are too, and one check covers all three.
    auto message = code ? r.text() : std::nullopt;
    auto details = message ? r.value(0) : std::nullopt;
    if (!details || !r.atEnd()) return std::nullopt;
    return ChannelReply(ErrorReply{std::move(*code), std::move(*message), std::move(*details)});
  }
  return std::nullopt;
}

}  // namespace zentik
