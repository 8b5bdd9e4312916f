#include "app/session/session_csv.h"

#include <string_view>

namespace zentik {

namespace {

std::string serialField(const std::string& serial) {
  std::string quoted = "\"";
  if (!serial.empty() && std::string_view("=+-@\t\r").find(serial[0]) != std::string_view::npos) quoted += '\'';
  for (const char c : serial) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string sessionCsv(std::span<const JournalEntry> entries) {
  std::string out = "Shot,Number,Counter,Time,Zone,Ring,Quarter,Hub\r\n";
  std::size_t shot = 0;
  for (const auto& e : entries) {
    out += std::to_string(++shot) + ',' + std::to_string(e.number) + ',' + std::to_string(e.count) + ',';
    if (e.missed) {
      out += ",,,,";
    } else {
      const TargetZone zone = e.zone();
      out += formatWallTime(e.time) + ',' + std::to_string(e.raw) + ',' + std::to_string(zone.ring) + ',' +
             (zone.quarter ? sessionQuarterName(*zone.quarter) : "") + ',';
    }
    out += serialField(e.hubSerial) + "\r\n";
  }
  return out;
}

}  // namespace zentik
