#pragma once
// One shot as the session journal keeps it, and its line in the journal file.
//
// A line is tab-separated and ends with a checksum of everything before it:
//
//   z1 <TAB> number <TAB> count <TAB> time <TAB> raw <TAB> ring <TAB> quarter <TAB> serial <TAB> crc32
//
// - "z1" names this form, so that a later form can sit beside it;
// - number: the shot's number, as the screen showed it; in a session the
//   session's own number (counting missed shots too), in journals written
//   before that the number since the program started (Clear started it again);
// - count: the pad's counter (1 to 4 294 967 295);
// - time: ISO 8601 with the offset of the moment, to the millisecond;
// - raw: the zone code (0 to 24); ring and quarter are written out as well,
//   for people and scripts that read the file, and must agree with raw;
// - quarter: "top", "left", "bottom", "right", or "-" for rings without one;
// - serial: the Hub's USB serial number, empty when it has none; '%', tab,
//   line breaks and other control bytes are written as %XX;
// - crc32: CRC-32 (as zlib computes it) of the bytes before its tab, eight
//   lowercase hex digits.
//
// A shot the pad counted but the program never received (its counter was
// skipped between two shots of a session) is a *missed* shot, on a line of
// its own form, with no zone:
//
//   m1 <TAB> number <TAB> count <TAB> time <TAB> serial <TAB> crc32
//
// - time: when the gap showed, that is the time of the shot after it.
// A program that knows only "z1" skips such a line as damaged rather than
// reading it as a shot; "z1" lines read exactly as they always did.
//
// The lane the session is shot on, and who shoots, is a line of its own
// form: a journal begins with it, and a lane renamed during the session
// writes another before the next shot (the latest one names the session):
//
//   l1 <TAB> lane number <TAB> lane name <TAB> shooter <TAB> crc32
//
// - lane number: from 1;
// - lane name, shooter: as the user typed them, either may be empty; '%',
//   tab, line breaks and other control bytes are written as %XX, as in the
//   serial.
// A program that knows only "z1" and "m1" skips the line as one damaged
// line (and says so, once per journal read): it has neither form's tag nor
// its number of fields, so it never reads as a shot, and the shots around
// it read and count as before. Such a program continuing the journal writes
// its shots after it as it always did.
//
// A line reads back as a shot only when every field is well formed, the
// fields agree with each other and the checksum matches, so a line torn by a
// kill or a power cut, or changed by hand, never reads as a different shot.
//
// No Qt: the command-line tool and the Windows build share it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/session/wall_time_text.h"
#include "core/protocol/target_zone.h"

namespace zentik {

struct JournalEntry {
  std::int64_t number = 1;
  std::int64_t count = 1;
  OffsetTime time;
  int raw = 0;
  std::string hubSerial;
  // Counted by the pad, never received: `raw` means nothing then.
  bool missed = false;

  TargetZone zone() const { return TargetZone::fromRaw(raw); }
  int ring() const { return zone().ring; }
  bool operator==(const JournalEntry&) const = default;
};

// The lane a session is shot on, as the journal names it.
struct LaneLabel {
  int number = 1;
  std::string name;     // "Lane 3", or what the user renamed it to
  std::string shooter;  // empty when nobody said
  bool operator==(const LaneLabel&) const = default;
};

// "top", "left", "bottom", "right"
const char* sessionQuarterName(TargetQuarter quarter);

// The checksum field of a line whose text before it is `body`.
std::string journalChecksum(std::string_view body);
// The entry's line, with its final '\n'.
std::string journalLine(const JournalEntry& entry);
// The entry a line (without its '\n') holds, or none when it does not check out.
std::optional<JournalEntry> parseJournalLine(std::string_view line);
// The label's line, with its final '\n'; a number below 1 is written as 1.
std::string laneLine(const LaneLabel& label);
// The label a line (without its '\n') holds, or none when it does not check out.
std::optional<LaneLabel> parseLaneLine(std::string_view line);

}  // namespace zentik
