#pragma once
// A lane's tile values as the tests, the grid's demo and its bench make
// them: "Lane <number>", its link, and a shot when given. Header only.

#include <QString>
#include <optional>
#include <vector>

#include "app/ui/widgets/lane_tile.h"

namespace zentik::testing {

inline LaneTileValues laneValues(int number, HubLink link = HubLink::live, std::optional<Shot> shot = std::nullopt,
                                 QString shooter = {}) {
  LaneTileValues v;
  v.number = number;
  v.name = QStringLiteral("Lane %1").arg(number);
  v.shooter = std::move(shooter);
  v.link = link;
  v.shot = std::move(shot);
  return v;
}

// Lanes 1 to `count`, live, without a shot.
inline std::vector<LaneTileValues> liveLanes(int count) {
  std::vector<LaneTileValues> lanes;
  for (int i = 1; i <= count; ++i) lanes.push_back(laneValues(i));
  return lanes;
}

}  // namespace zentik::testing
