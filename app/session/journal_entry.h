#pragma once
// One shot as the session journal keeps it, and its line in the journal file.
//
// A line is tab-separated and ends with a checksum of everything before it:
//
//   z1 <TAB> number <TAB> count <TAB> time <TAB> raw <TAB> ring <TAB> quarter <TAB> serial <TAB> crc32
//
// - "z1" names this form, so that a later form can sit beside it;
// - number: the shot number the screen showed (from 1; Clear starts it again);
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

  TargetZone zone() const { return TargetZone::fromRaw(raw); }
  int ring() const { return zone().ring; }
  bool operator==(const JournalEntry&) const = default;
};

// "top", "left", "bottom", "right"
const char* sessionQuarterName(TargetQuarter quarter);

// The checksum field of a line whose text before it is `body`.
std::string journalChecksum(std::string_view body);
// The entry's line, with its final '\n'.
std::string journalLine(const JournalEntry& entry);
// The entry a line (without its '\n') holds, or none when it does not check out.
std::optional<JournalEntry> parseJournalLine(std::string_view line);

}  // namespace zentik
