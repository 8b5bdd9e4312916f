#pragma once
// A session as CSV, for spreadsheets and scripts (RFC 4180): UTF-8, a header
// line, comma-separated fields, lines ending in CR LF, quotes within a quoted
// field doubled.
//
//   Shot,Number,Counter,Time,Zone,Ring,Quarter,Hub,Lane,Shooter
//   1,1,7,2026-03-14T11:00:00.250+01:00,5,2,top,"0042","Lane 3","Anna"
//
// Shot counts the session's shots from 1, missed ones too; Number is the
// shot number the screen showed (the same, in journals written before the
// readout showed the session's number: there the number since the program
// started); Counter is the pad's; Time is ISO
// 8601 with the offset of the moment; Quarter is empty for rings without one.
//
// A missed shot (counted by the pad, never received) has its row, in its
// place, with an empty Time, Zone, Ring and Quarter:
//
//   12,12,18,,,,,"0042","Lane 3","Anna"
//
// Lane and Shooter are the session's, on every row: the lane's name as the
// session's latest label has it (a lane renamed during the session is named
// as it was last), and the shooter, empty when nobody was named; both are
// empty for a journal that names no lane. They come last, so that a script
// that reads the columns before them reads them as it always did.
//
// The Hub's serial comes from the device and the names from the user, so
// they are the fields not of our making. They are always quoted, so that a
// spreadsheet told to take quoted fields as text keeps "0042" from turning
// into 42; and one that begins with = + - @, a tab or a carriage return
// (which a spreadsheet would run as a formula) is written with a leading
// apostrophe, the usual guard.
//
// No Qt: the command-line tool and the Windows build share it.

#include <optional>
#include <span>
#include <string>

#include "app/session/journal_entry.h"

namespace zentik {

std::string sessionCsv(std::span<const JournalEntry> entries, const std::optional<LaneLabel>& lane = std::nullopt);

}  // namespace zentik
