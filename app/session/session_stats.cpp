/*
 * Adds shots one by one to the session's totals, the series and the zone counts. of() replays a
 * whole list through the same add(), so a recount with another series size follows the same rules
 * as the running count.
 */
#include "app/session/session_stats.h"

#include <algorithm>

namespace zentik {

SessionStats::SessionStats(int seriesSize)
    : _seriesSize(isSeriesSize(seriesSize) ? seriesSize : defaultSeriesSize) {}

SessionStats SessionStats::of(std::span<const JournalEntry> entries, int seriesSize) {
  SessionStats stats(seriesSize);
  for (const auto& e : entries) stats.add(e);
  return stats;
}

void SessionStats::add(const JournalEntry& entry) {
  if (entry.missed) {
    ++_missed;
  } else {
    add(entry.raw);
  }
}

void SessionStats::add(int raw) {
  const TargetZone zone = TargetZone::fromRaw(raw);
  const bool centre = zone.ring == 0;
  // The first shot sets both, since the initial 0 would otherwise remain the best ring for good.
  _bestRing = _shots == 0 ? zone.ring : std::min(_bestRing, zone.ring);
  _worstRing = _shots == 0 ? zone.ring : std::max(_worstRing, zone.ring);
  ++_shots;
  _ringTotal += zone.ring;
  if (centre) ++_centreHits;
  if (zone.quarter) ++_quarters[static_cast<std::size_t>(*zone.quarter)];
  ++_sessionZones[static_cast<std::size_t>(raw)];

  // Cleared here and not when a series fills, so the full series' zones stay readable until the
  // next fired shot.
  if (_current.shots == 0) _seriesZones.fill(0);  // a new series begins
  ++_seriesZones[static_cast<std::size_t>(raw)];
  ++_current.shots;
  _current.ringTotal += zone.ring;
  if (centre) ++_current.centreHits;
  if (_current.shots == _seriesSize) {
    _full.push_back(_current);
    _current = {};
  }
}

std::optional<int> SessionStats::averageRingTenths() const {
  // A total of 69 over 20 shots gives (1380 + 20) / 40 = 35, shown as 3.5.
  if (_shots == 0) return std::nullopt;
  // round(10 * total / shots), halves up, in whole numbers
  return static_cast<int>((_ringTotal * 20 + _shots) / (2LL * _shots));
}

std::optional<int> SessionStats::bestRing() const { return _shots ? std::optional<int>(_bestRing) : std::nullopt; }
std::optional<int> SessionStats::worstRing() const { return _shots ? std::optional<int>(_worstRing) : std::nullopt; }

}  // namespace zentik
