/*
 * Converts shots, missed shots and lane labels to single journal lines and back. Writing builds a
 * tab-separated body that starts with a form tag, and checkedLine closes it with the checksum and
 * newline. Reading runs the other way: checkedFields compares the checksum before anything is
 * split, then tag and field count pick the form, and strict field parsers turn the text into
 * values. A parser gives none as soon as one part does not fit, never a partly filled result. No
 * state is kept between calls.
 */
#include "app/session/journal_entry.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

namespace zentik {

namespace {

constexpr std::string_view formTag = "z1";
constexpr std::string_view missedTag = "m1";
constexpr std::string_view laneTag = "l1";
// The largest 32-bit value, 2^32 - 1. It has ten digits, which is also the longest text
// wholeNumber accepts.
constexpr std::int64_t maxCount = 4294967295LL;

// Writer and reader share this rule, so changing it makes some older lines unreadable. The byte
// must be unsigned: a signed UTF-8 byte from 0x80 up would be negative and count as a control
// byte.
bool mustEscape(unsigned char c) { return c < 0x20 || c == 0x7f || c == '%'; }

std::string escapeText(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (mustEscape(c)) {
      // Room for '%', two hex digits and the closing null; a tab becomes "%09".
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// Lowercase digits give -1, because escapeText writes uppercase only.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the escapes escapeText writes are accepted, so that every text has
// exactly one written form.
std::optional<std::string> unescapeText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '%') {
      if (mustEscape(c)) return std::nullopt;
      out += text[i];
      continue;
    }
    // Two characters must follow the '%': "%09" passes at i = 0 (2 < 3), a cut-off "%0" does not.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const auto decoded = static_cast<unsigned char>(hi * 16 + lo);
    // "%41" is refused here: it decodes to 'A', which escapeText leaves as it is.
    if (!mustEscape(decoded)) return std::nullopt;
    out += static_cast<char>(decoded);
    i += 2;
  }
  return out;
}

// A decimal number without sign, leading zeros or other decoration.
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t min, std::int64_t max) {
  // Ten digits at most always fit in 64 bits. "0" passes, "05" does not.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses trailing characters: "12x" parses as 12 but stops at the 'x'.
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return std::nullopt;
  return v;
}

std::string checkedLine(const std::string& body) { return body + '\t' + journalChecksum(body) + '\n'; }

// Empty fields are kept, so a line with an empty serial still has its full field count. The views
// point into the caller's text and must not outlive it.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The fields of a line whose checksum matches; none for any other line.
std::optional<std::vector<std::string_view>> checkedFields(std::string_view line) {
  // The checksum holds no tab, so the last tab is always the one before it.
  const auto lastTab = line.rfind('\t');
  if (lastTab == std::string_view::npos) return std::nullopt;
  const std::string_view body = line.substr(0, lastTab);
  if (line.substr(lastTab + 1) != journalChecksum(body)) return std::nullopt;
  return splitTabs(body);
}

}  // namespace

std::string journalChecksum(std::string_view body) {
  const auto crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()),
                           static_cast<uInt>(body.size()));
  char buf[16];
  // Padded to eight digits, since reading compares the checksum as text, not as a number.
  std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(crc));
  return buf;
}

const char* sessionQuarterName(TargetQuarter quarter) {
  switch (quarter) {
    case TargetQuarter::top: return "top";
    case TargetQuarter::left: return "left";
    case TargetQuarter::bottom: return "bottom";
    case TargetQuarter::right: return "right";
  }
  return "?";
}

std::string journalLine(const JournalEntry& e) {
  if (e.missed) {
    const std::string body = std::string(missedTag) + '\t' + std::to_string(e.number) + '\t' + std::to_string(e.count) +
                             '\t' + formatWallTime(e.time) + '\t' + escapeText(e.hubSerial);
    return checkedLine(body);
  }
  const TargetZone zone = e.zone();
  std::string body(formTag);
  // Ring and quarter are derived from raw here, which is what lets parseJournalLine demand that
  // they agree.
  body += '\t' + std::to_string(e.number) + '\t' + std::to_string(e.count) + '\t' + formatWallTime(e.time) + '\t' +
          std::to_string(e.raw) + '\t' + std::to_string(zone.ring) + '\t' +
          (zone.quarter ? sessionQuarterName(*zone.quarter) : "-") + '\t' + escapeText(e.hubSerial);
  return checkedLine(body);
}

std::optional<JournalEntry> parseJournalLine(std::string_view line) {
  const auto fields = checkedFields(line);
  if (!fields) return std::nullopt;
  const auto& f = *fields;
  // Field counts include the tag but not the checksum, which checkedFields has already taken off.
  if (f.size() == 5 && f[0] == missedTag) {
    const auto number = wholeNumber(f[1], 1, maxCount);
    const auto count = wholeNumber(f[2], 1, maxCount);
    const auto time = parseWallTime(f[3]);
    const auto serial = unescapeText(f[4]);
    if (!number || !count || !time || !serial) return std::nullopt;
    return JournalEntry{*number, *count, *time, 0, *serial, true};
  }
  if (f.size() != 8 || f[0] != formTag) return std::nullopt;
  const auto number = wholeNumber(f[1], 1, maxCount);
  const auto count = wholeNumber(f[2], 1, maxCount);
  const auto time = parseWallTime(f[3]);
  const auto raw = wholeNumber(f[4], 0, 24);
  const auto ring = wholeNumber(f[5], 0, 15);
  const auto serial = unescapeText(f[7]);
  if (!number || !count || !time || !raw || !ring || !serial) return std::nullopt;

  JournalEntry e{*number, *count, *time, static_cast<int>(*raw), *serial};
  const TargetZone zone = e.zone();
  const std::string_view quarter = zone.quarter ? sessionQuarterName(*zone.quarter) : "-";
  // The zone is worked out again from raw; a line whose written ring or quarter differs is refused
  // even though its checksum matches.
  if (zone.ring != *ring || f[6] != quarter) return std::nullopt;
  return e;
}

std::string laneLine(const LaneLabel& label) {
  // Raised to 1 because parseLaneLine refuses anything lower, and the label would be lost on
  // reading.
  return checkedLine(std::string(laneTag) + '\t' + std::to_string(std::max(label.number, 1)) + '\t' +
                     escapeText(label.name) + '\t' + escapeText(label.shooter));
}

std::optional<LaneLabel> parseLaneLine(std::string_view line) {
  const auto f = checkedFields(line);
  if (!f || f->size() != 4 || (*f)[0] != laneTag) return std::nullopt;
  // Bounded by int's maximum so that the cast below cannot change the number.
  const auto number = wholeNumber((*f)[1], 1, std::numeric_limits<int>::max());
  auto name = unescapeText((*f)[2]);
  auto shooter = unescapeText((*f)[3]);
  if (!number || !name || !shooter) return std::nullopt;
  return LaneLabel{static_cast<int>(*number), std::move(*name), std::move(*shooter)};
}

}  // namespace zentik
