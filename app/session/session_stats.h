#pragma once
// The numbers of a session: totals, the series of N shots, where the hits of
// the inner rings lean, and how often each zone was hit.
//
// - Score is the ring: 0 is the centre, 15 the outermost ring; lower is
//   better. So the best ring is the lowest, the worst the highest.
// - The average ring is given in tenths, rounded half up (3.45 gives 35,
//   shown as 3.5), so that what is shown never depends on floating point.
// - Series: the shots in order, cut into groups of the series size (5, 10 or
//   20). The last series is still filling up while it holds fewer; a series
//   that has not begun (no shot yet since the last one filled) is not listed.
// - Quarter tendency: hits on rings 1 to 3 per quarter; the centre and the
//   outer rings have no quarter and do not count there.
// - Zone hits: per zone code (0 to 24), over the whole session and over the
//   last listed series (the one filling up, or the last full one).
// - Missed shots (counted by the pad, never received) have no ring: they are
//   counted apart and in nothing else, the series included.
// - add() is O(1) (amortised): it never counts the session again. Copies are
//   cheap (the full series are shared), so every shot can publish a copy.
//
// No Qt: the command-line tool and the Windows build share it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "app/session/append_log.h"
#include "app/session/journal_entry.h"

namespace zentik {

inline constexpr int defaultSeriesSize = 10;
inline constexpr std::array<int, 3> seriesSizes{5, 10, 20};
constexpr bool isSeriesSize(int size) {
  return std::find(seriesSizes.begin(), seriesSizes.end(), size) != seriesSizes.end();
}

struct SeriesTotals {
  int shots = 0;
  int ringTotal = 0;
  int centreHits = 0;
  bool operator==(const SeriesTotals&) const = default;
};

class SessionStats {
 public:
  // A size other than 5, 10 or 20 counts as the default, 10.
  explicit SessionStats(int seriesSize = defaultSeriesSize);
  // The numbers of these shots, in this order.
  static SessionStats of(std::span<const JournalEntry> entries, int seriesSize);

  // One more shot, by its zone code (0 to 24).
  void add(int raw);
  // One more shot of the session, fired or missed.
  void add(const JournalEntry& entry);

  int seriesSize() const { return _seriesSize; }
  int shots() const { return _shots; }  // fired
  int missed() const { return _missed; }
  int centreHits() const { return _centreHits; }
  std::optional<int> averageRingTenths() const;
  std::optional<int> bestRing() const;
  std::optional<int> worstRing() const;

  std::size_t seriesCount() const { return _full.size() + (_current.shots > 0 ? 1 : 0); }
  SeriesTotals series(std::size_t index) const { return index < _full.size() ? _full[index] : _current; }

  int quarterHits(TargetQuarter quarter) const { return _quarters[static_cast<std::size_t>(quarter)]; }
  int sessionZoneHits(int raw) const { return _sessionZones.at(static_cast<std::size_t>(raw)); }
  int seriesZoneHits(int raw) const { return _seriesZones.at(static_cast<std::size_t>(raw)); }

  // The same numbers: a copy and its original compare in constant time.
  bool operator==(const SessionStats&) const = default;

 private:
  int _seriesSize;
  int _shots = 0;
  int _missed = 0;
  int _centreHits = 0;
  long long _ringTotal = 0;
  int _bestRing = 0;
  int _worstRing = 0;
  AppendLog<SeriesTotals> _full;
  SeriesTotals _current;
  std::array<int, 4> _quarters{};
  std::array<int, 25> _sessionZones{};
  std::array<int, 25> _seriesZones{};
};

}  // namespace zentik
