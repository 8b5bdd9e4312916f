/*
 * Checks the simulated Hub in three parts: the mapping from ring and quarter to zone codes, the
 * script parser, and the bytes sent while virtual time passes. The playing tests collect the
 * output in `written` and either count its bytes or decode them with the application's own frame
 * reader.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/protocol/hub_frame_reader.h"
#include "tests/support/virtual_time.h"
#include "tools/zentik-hub/hub_simulator.h"

namespace zentik {
namespace {

TEST(HubSimulatorZones, RingAndQuarterNameEveryZoneCodeExactlyOnce) {
  // A round trip: if two codes gave the same ring and quarter, at least one of them would not come
  // back.
  for (int raw = 0; raw <= 24; ++raw) {
    const TargetZone z = TargetZone::fromRaw(raw);
    EXPECT_EQ(rawZoneOf(z.ring, z.quarter), raw) << toString(z);
  }
  EXPECT_EQ(rawZoneOf(2, std::nullopt), std::nullopt) << "inner rings need a quarter";
  EXPECT_EQ(rawZoneOf(0, TargetQuarter::top), std::nullopt);
  EXPECT_EQ(rawZoneOf(7, TargetQuarter::left), std::nullopt);
  EXPECT_EQ(rawZoneOf(16, std::nullopt), std::nullopt);
}

TEST(HubSimulatorScript, ParsesStepsAndNamesTheLineOfTheFirstMistake) {
  const auto steps = parseScript("# warm-up\n0\n3 l   # inner ring\n\nwait 250\ngarbage\n12\n");
  // Seven lines give five steps, as the comment line and the blank one add none.
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(std::get<ScriptShot>(steps[0]).raw, 0);
  EXPECT_EQ(std::get<ScriptShot>(steps[1]).raw, 10);
  EXPECT_EQ(std::get<ScriptWait>(steps[2]).duration, std::chrono::milliseconds(250));
  EXPECT_TRUE(std::holds_alternative<ScriptGarbage>(steps[3]));
  EXPECT_EQ(std::get<ScriptShot>(steps[4]).raw, 21);

  const struct {
    const char* text;
    // Only a part of the message is compared, so the rest of its wording may change.
    const char* says;
  } bad[] = {
      {"0\n2\n", "line 2"},  // ring 2 needs a quarter
      {"3 middle\n", "unknown quarter"},
      {"wait soon\n", "wait takes"},
      {"fire\n", "expected a ring"},
      {"1 top now\n", "too many"},
  };
  for (const auto& b : bad) {
    try {
      parseScript(b.text);
      ADD_FAILURE() << b.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

class HubSimulatorPlay : public testing::VirtualTimeTest {
 protected:
  std::vector<HubReadResult> decode() {
    // A fresh reader for each call, so no unfinished bytes carry over from an earlier one.
    HubFrameReader reader;
    auto results = reader.add(written, clock.monoNow());
    // Asks again as if a second had passed without bytes, to collect what the reader was still
    // holding.
    auto tail = reader.idle(clock.monoNow() + std::chrono::seconds(1));
    results.insert(results.end(), tail.begin(), tail.end());
    written.clear();
    return results;
  }
  // Declared before `sim`, whose callback appends to it, so it outlives the simulator.
  Bytes written;
  HubSimulator sim{[this](const Bytes& b) {
                     written.insert(written.end(), b.begin(), b.end());
                     return true;
                   },
                   HubSimulator::Options{}};
};

TEST_F(HubSimulatorPlay, SendsKeepAlivesShotsAndGarbageAndNothingWhileSilent) {
  sim.start();
  clock.advance(std::chrono::milliseconds(2500));
  EXPECT_EQ(written, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  written.clear();

  EXPECT_EQ(sim.shoot(4), 1u);
  EXPECT_EQ(sim.shoot(0), 2u);
  auto results = decode();
  ASSERT_EQ(results.size(), 2u);
  // The frame holds the count first, then the zone: the second shot, in zone 0.
  EXPECT_EQ(std::get<HubFrameRead>(results[1]).frame, (HubFrame{2, 0}));

  sim.sendGarbage();
  results = decode();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<HubGarbageRead>(results[0]));

  sim.setSilent(true);
  sim.shoot(5);
  // Longer than the 2.5 seconds that gave two keep-alives above, so silence is shown to cover them
  // as well as shots.
  clock.advance(std::chrono::seconds(3));
  EXPECT_TRUE(written.empty());
}

TEST_F(HubSimulatorPlay, PlaysAScriptWithItsPausesAndSaysWhenDone) {
  bool done = false;
  // start() is not called, so no keep-alives mix into the byte counts.
  sim.playScript(parseScript("1 top\nwait 3000\n2 left\n"), [&] { done = true; });
  EXPECT_EQ(written.size(), 8u) << "the first shot goes at once";
  clock.advance(std::chrono::milliseconds(3999));  // 1 s after the shot, then 3 s
  EXPECT_EQ(written.size(), 8u);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(written.size(), 16u);
  EXPECT_FALSE(done);
  // The script is done one second after its last shot, not at the shot itself.
  clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace zentik
