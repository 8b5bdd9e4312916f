/*
 * Pins the mapping from raw zone codes 0 to 24 to a ring and an optional quarter, and how the
 * resulting value compares, hashes and prints. Exact zones are checked for a sample of codes, and
 * distinctness over the whole range catches collisions among the rest.
 */
#include "core/protocol/target_zone.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unordered_set>

namespace zentik {
namespace {

using Q = TargetQuarter;

TEST(TargetZone, EveryZoneCodeDecodesToItsRingAndQuarter) {
  struct Case {
    int raw;
    TargetZone zone;
  };
  // Codes 1 to 12 take ring (raw - 1) / 4 + 1 and cycle top, left, bottom, right: 11 gives 10 / 4
  // + 1 = 3, remainder 2, bottom. From 13 on, the ring is raw - 9.
  const Case cases[] = {
      {0, {0, std::nullopt}},  {1, {1, Q::top}},         {2, {1, Q::left}},        {3, {1, Q::bottom}},
      {4, {1, Q::right}},      {5, {2, Q::top}},         {8, {2, Q::right}},       {9, {3, Q::top}},
      {11, {3, Q::bottom}},    {12, {3, Q::right}},      {13, {4, std::nullopt}},  {18, {9, std::nullopt}},
      {24, {15, std::nullopt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TargetZone::fromRaw(c.raw), c.zone) << "raw " << c.raw;
  }
}

TEST(TargetZone, AllCodesNameDistinctZones) {
  std::unordered_set<TargetZone> zones;
  for (int raw = 0; raw <= 24; ++raw) zones.insert(TargetZone::fromRaw(raw));
  EXPECT_EQ(zones.size(), 25u);
}

TEST(TargetZone, CodesOutsideTheTableAreRefusedNamingTheArgument) {
  // -1 and 25 sit just outside the range; 1 << 20 cut to 16 bits would pass as code 0.
  for (int raw : {-1, 25, 255, 1 << 20}) {
    try {
      TargetZone::fromRaw(raw);
      ADD_FAILURE() << "raw " << raw << " was accepted";
    } catch (const std::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find("rawZone"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::to_string(raw)), std::string::npos) << e.what();
    }
  }
}

TEST(TargetZone, EqualityAndHashCoverBothFields) {
  const TargetZone a{1, Q::top};
  EXPECT_EQ(a, (TargetZone{1, Q::top}));
  // Unequal zones may share a hash, so only equal ones are compared by it.
  EXPECT_EQ(std::hash<TargetZone>{}(a), std::hash<TargetZone>{}(TargetZone{1, Q::top}));
  EXPECT_NE(a, (TargetZone{1, Q::left}));
  EXPECT_NE(a, (TargetZone{2, Q::top}));
  EXPECT_NE(a, (TargetZone{1, std::nullopt}));
}

TEST(TargetZone, TextForms) {
  EXPECT_EQ(toString(TargetZone::fromRaw(1)), "TargetZone(ring 1, TargetQuarter.top)");
  EXPECT_EQ(toString(TargetZone::fromRaw(0)), "TargetZone(ring 0, null)");
  EXPECT_EQ(toString(TargetZone::fromRaw(24)), "TargetZone(ring 15, null)");
  EXPECT_EQ(toString(Q::left), "TargetQuarter.left");
  EXPECT_EQ(toString(Q::bottom), "TargetQuarter.bottom");
  EXPECT_EQ(toString(Q::right), "TargetQuarter.right");
}

}  // namespace
}  // namespace zentik
