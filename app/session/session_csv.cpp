/*
 * Builds the CSV in one string, a row per entry in the order given, and makes the quoted lane
 * fields once because they repeat on each row.
 */
#include "app/session/session_csv.h"

#include <string_view>

namespace zentik {

namespace {

// A field not of our making: quoted, and kept from being a formula.
std::string textField(const std::string& text) {
  std::string quoted = "\"";
  // Only the first character matters: =1+1 becomes "'=1+1", while 1=1 gets quotes alone.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) quoted += '\'';
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string sessionCsv(std::span<const JournalEntry> entries, const std::optional<LaneLabel>& lane) {
  std::string out = "Shot,Number,Counter,Time,Zone,Ring,Quarter,Hub,Lane,Shooter\r\n";
  const std::string laneFields =
      ',' + textField(lane ? lane->name : std::string()) + ',' + textField(lane ? lane->shooter : std::string());
  std::size_t shot = 0;
  for (const auto& e : entries) {
    out += std::to_string(++shot) + ',' + std::to_string(e.number) + ',' + std::to_string(e.count) + ',';
    if (e.missed) {
      // Each comma closes one empty field, Time to Quarter, so the hub stays in column 8.
      out += ",,,,";
    } else {
      const TargetZone zone = e.zone();
      out += formatWallTime(e.time) + ',' + std::to_string(e.raw) + ',' + std::to_string(zone.ring) + ',' +
             (zone.quarter ? sessionQuarterName(*zone.quarter) : "") + ',';
    }
    out += textField(e.hubSerial) + laneFields + "\r\n";
  }
  return out;
}

}  // namespace zentik
