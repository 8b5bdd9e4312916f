/*
 * Checks the decoding of a single eight-byte group and, above it, the reader that cuts a timed
 * byte stream into bursts of frames and garbage. Chunks go in through add(), which returns what
 * that chunk completed; idle() is then asked whether the pause since the last chunk has closed the
 * burst, which turns unfinished or skipped bytes into one garbage result. Times are passed in by
 * hand as offsets from a fixed base, so no test waits or depends on a real clock. A reader carries
 * its pending bytes, skipping state and last chunk time from call to call, so the order of calls
 * within a test matters.
 */
#include "app/protocol/hub_frame_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "core/protocol/target_zone.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

using Bytes = std::vector<std::uint8_t>;
using Results = std::vector<HubReadResult>;

// The reader only looks at differences, so any base will do.
const MonoTime t0 = MonoTime(std::chrono::hours(3));
MonoTime at(Duration sinceBase) { return t0 + sinceBase; }

// Lays the counter out low byte first, so 1000 becomes E8 03 00 00, then the zone code and three
// zero bytes. The zone code is not checked here.
Bytes frameBytes(std::uint32_t count, std::uint8_t raw) {
  return {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
          static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24), raw, 0, 0, 0};
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Takes the half-open range from..to without a bounds check: callers must keep from <= to <=
// b.size().
Bytes slice(const Bytes& b, std::size_t from, std::size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

HubReadResult frame(std::int64_t count, int raw) { return HubFrameRead{HubFrame{count, raw}}; }
// Carries no bytes or length, so expectations can pin down how many garbage results come and where
// among the frames, but not what was lost.
const HubReadResult garbage = HubGarbageRead{};

// --- decoding --------------------------------------------------------------

TEST(HubFrame, DecodesCounterLittleEndianAndZoneCode) {
  EXPECT_EQ(decodeHubFrame(Bytes{0x0C, 0, 0, 0, 0, 0, 0, 0}), (HubFrame{12, 0}));
  // The highest counter and the highest zone code together. The counter must come out as
  // 4294967295, not as -1 through a sign-extended top byte.
  const auto top = decodeHubFrame(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x18, 0, 0, 0});
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, (HubFrame{4294967295LL, 24}));
  EXPECT_EQ(TargetZone::fromRaw(top->raw).ring, 15);
  EXPECT_EQ(decodeHubFrame(Bytes{0x04, 0x03, 0x02, 0x01, 7, 0, 0, 0}), (HubFrame{0x01020304, 7}));
}

TEST(HubFrame, RejectsAnythingButEightBytesWithAValidZoneAndZeroReservedBytes) {
  // Each row breaks one rule and keeps the others, so a failure points at a single check. 25 is
  // the first code past the valid 0 to 24.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"zone 25", {1, 0, 0, 0, 25, 0, 0, 0}},
      {"zone 255", {1, 0, 0, 0, 255, 0, 0, 0}},
      {"byte 5 set", {1, 0, 0, 0, 3, 1, 0, 0}},
      {"byte 6 set", {1, 0, 0, 0, 3, 0, 1, 0}},
      {"byte 7 set", {1, 0, 0, 0, 3, 0, 0, 0x80}},
      {"7 bytes", {1, 0, 0, 0, 3, 0, 0}},
      {"9 bytes", {1, 0, 0, 0, 3, 0, 0, 0, 0}},
      {"empty", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeHubFrame(c.bytes), std::nullopt) << c.what;
}

TEST(HubFrame, ValueEqualityHashAndTextForm) {
  const HubFrame a{12, 0};
  EXPECT_EQ(a, (HubFrame{12, 0}));
  EXPECT_NE(a, (HubFrame{12, 1}));
  EXPECT_NE(a, (HubFrame{13, 0}));
  // {12, 0} repeats a, so four entries leave three. {0, 12} has the fields of a swapped and must
  // still count as different.
  std::unordered_set<HubFrame> set{a, {12, 0}, {12, 1}, {0, 12}};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(toString(a), "HubFrame(count 12, raw 0)");
  EXPECT_EQ(toString(HubFrame{4294967295LL, 24}), "HubFrame(count 4294967295, raw 24)");
  // Many tests below write the gap as a literal 100 ms; if the constant changes, this line fails
  // and says why they do.
  EXPECT_EQ(hubFrameGap, std::chrono::milliseconds(100));
}

// --- bursts ----------------------------------------------------------------

TEST(HubFrameReader, FramesComeOutAsTheyCompleteAndAreJoinedAcrossChunks) {
  HubFrameReader reader;
  const Bytes f = frameBytes(12, 0);
  EXPECT_EQ(reader.add(slice(f, 0, 3), at(0ms)), Results{});
  EXPECT_EQ(reader.add(slice(f, 3, 8), at(10ms)), (Results{frame(12, 0)}));

  const Bytes two = join({frameBytes(13, 1), frameBytes(14, 2)});
  EXPECT_EQ(reader.add(two, at(20ms)), (Results{frame(13, 1), frame(14, 2)}));
  // 180 ms after the last chunk the burst is over, but no bytes are pending.
  EXPECT_EQ(reader.idle(at(200ms)), Results{}) << "a burst of whole frames is not garbage";
}

TEST(HubFrameReader, HowEverABurstIsChunkedItYieldsTheSameResults) {
  // Twenty frames and a stray tail, cut at random borders within one burst.
  Bytes stream;
  Results expected;
  for (std::uint32_t i = 0; i < 20; ++i) {
    const auto raw = static_cast<std::uint8_t>(i % 25);
    const Bytes f = frameBytes(1000 + i, raw);
    stream.insert(stream.end(), f.begin(), f.end());
    expected.push_back(frame(1000 + i, raw));
  }
  stream.insert(stream.end(), {9, 9, 9});
  expected.push_back(garbage);

  // The fixed seed gives the same cuts on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    HubFrameReader reader;
    Results got;
    std::size_t pos = 0;
    Duration t{0};
    while (pos < stream.size()) {
      // Yields 0 to 19 bytes: empty chunks, pieces of a frame and chunks spanning several frames
      // all occur.
      const std::size_t n = std::min<std::size_t>(random() % 20, stream.size() - pos);
      for (auto& r : reader.add(slice(stream, pos, pos + n), at(t))) got.push_back(r);
      pos += n;
      t += 10ms;
    }
    // t already stands 10 ms past the last chunk, so this asks 110 ms after it and the three stray
    // bytes become the final garbage.
    for (auto& r : reader.idle(at(t + hubFrameGap))) got.push_back(r);
    EXPECT_EQ(got, expected) << "round " << round;
  }
}

TEST(HubFrameReader, LeftoverBytesAreOneGarbageWhenTheBurstCloses) {
  HubFrameReader reader;
  const Bytes twelve = join({frameBytes(12, 0), Bytes{1, 2, 3, 4}});
  EXPECT_EQ(reader.add(twelve, at(0ms)), (Results{frame(12, 0)}));
  EXPECT_EQ(reader.idle(at(99ms)), Results{});
  EXPECT_EQ(reader.idle(at(100ms)), (Results{garbage}));
  EXPECT_EQ(reader.idle(at(300ms)), Results{}) << "the burst is already closed";
}

TEST(HubFrameReader, AnInvalidGroupDropsTheRestOfItsBurstAndReportsGarbageOnce) {
  HubFrameReader reader;
  const Bytes burst = join({frameBytes(1, 3), Bytes{2, 0, 0, 0, 25, 0, 0, 0}, frameBytes(3, 4)});
  EXPECT_EQ(reader.add(burst, at(0ms)), (Results{frame(1, 3)}));
  // More input, valid or not, in the same burst is lost without a second report.
  EXPECT_EQ(reader.add(frameBytes(4, 5), at(50ms)), Results{});
  // Skipped chunks still move the last chunk time. It goes from 0 to 50 to 100 ms, so the burst
  // closes at 200 ms and not at 100.
  EXPECT_EQ(reader.add(Bytes{0xFF, 0xFF}, at(100ms)), Results{});
  EXPECT_EQ(reader.idle(at(200ms)), (Results{garbage}));
  // The next burst starts afresh.
  EXPECT_EQ(reader.add(frameBytes(5, 6), at(400ms)), (Results{frame(5, 6)}));
  EXPECT_EQ(reader.idle(at(600ms)), Results{});
}

TEST(HubFrameReader, AnInvalidGroupCompletedAcrossChunksIsCaught) {
  HubFrameReader reader;
  EXPECT_EQ(reader.add(Bytes{1, 0, 0, 0, 3, 0}, at(0ms)), Results{});
  // The first two bytes complete the pending group as 1 0 0 0 3 0 1 0, whose seventh byte should
  // be zero. The valid frame behind it in the same chunk is lost too.
  EXPECT_EQ(reader.add(join({Bytes{1, 0}, frameBytes(2, 2)}), at(5ms)), Results{});
  EXPECT_EQ(reader.idle(at(105ms)), (Results{garbage}));
}

TEST(HubFrameReader, GarbageWithoutAPauseIsCutIntoGarbageBurstsOfItsOwn) {
  // A device that never pauses: chunks 10 ms apart, so no burst ever closes
  // by time alone; what it yields as it goes and when it finally pauses.
  const Bytes junk(hubGarbageLimit, 0xFF);
  const Bytes lessJunk(hubGarbageLimit - 1, 0xFF);
  // whileSending collects the results of all add() calls, afterThePause those of the closing
  // idle(); the latter is empty where the limit was met exactly or a frame ended the input. The
  // count includes the invalid group itself: in the last case 5 + 3 bytes form it, limit - 8 more
  // reach the limit, and the next frame is read. The small chunks add up to three limits only
  // while 3 * hubGarbageLimit divides by 16.
  const struct Case {
    const char* what;
    std::vector<Bytes> chunks;
    Results whileSending;
    Results afterThePause;
  } cases[] = {
      {"just short of the limit", {lessJunk}, {}, {garbage}},
      {"exactly the limit", {junk}, {garbage}, {}},
      {"the limit and one byte", {junk, Bytes{0xFF}}, {garbage}, {garbage}},
      {"three limits in small chunks", std::vector<Bytes>(3 * hubGarbageLimit / 16, Bytes(16, 0xFF)),
       {garbage, garbage, garbage}, {}},
      {"three limits in one chunk", {Bytes(3 * hubGarbageLimit, 0xFF)}, {garbage, garbage, garbage}, {}},
      {"a frame right behind the limit starts the new burst", {join({junk, frameBytes(6, 2)})},
       {garbage, frame(6, 2)}, {}},
      {"a frame within the limit is dropped", {join({Bytes(hubGarbageLimit - 16, 0xFF), frameBytes(6, 2)})}, {},
       {garbage}},
      {"frames first, then the garbage", {join({frameBytes(1, 1), junk, frameBytes(2, 2)})},
       {frame(1, 1), garbage, frame(2, 2)}, {}},
      {"the limit counts from the invalid group, wherever it began",
       {Bytes{1, 0, 0, 0, 3}, Bytes(3 + hubGarbageLimit - 8, 0xFF), frameBytes(7, 7)}, {garbage, frame(7, 7)}, {}},
  };
  for (const auto& c : cases) {
    HubFrameReader reader;
    Results got;
    Duration t{0};
    for (const auto& chunk : c.chunks) {
      for (auto& r : reader.add(chunk, at(t))) got.push_back(r);
      t += 10ms;
    }
    EXPECT_EQ(got, c.whileSending) << c.what;
    EXPECT_EQ(reader.idle(at(t + hubFrameGap)), c.afterThePause) << c.what;
  }
}

TEST(HubFrameReader, ALateChunkReportsTheOpenBurstsGarbageBeforeItsOwnFrames) {
  HubFrameReader reader;
  EXPECT_EQ(reader.add(Bytes{0xAA, 0xBB, 0xCC}, at(0ms)), Results{});
  // The old burst must close before the new bytes are joined: otherwise AA BB CC 07 00 00 00 09
  // would form one invalid group and the frame would be lost.
  EXPECT_EQ(reader.add(frameBytes(7, 9), at(150ms)), (Results{garbage, frame(7, 9)}));
}

TEST(HubFrameReader, ClosingIsStrictInAddButNotInIdle) {
  const Bytes f = frameBytes(8, 8);
  struct Case {
    Duration gap;
    Results second;  // what the frame's second half yields
  };
  // In the last case the second half opens a new burst and stays pending as four bytes, so only
  // the garbage of the first half comes out.
  const Case cases[] = {
      {99ms, {frame(8, 8)}},
      {100ms, {frame(8, 8)}},                     // exactly the gap: same burst
      {100ms + Duration{1}, {garbage}},           // the half frame closed its burst
  };
  for (const auto& c : cases) {
    HubFrameReader reader;
    reader.add(slice(f, 0, 4), at(0ms));
    EXPECT_EQ(reader.add(slice(f, 4, 8), at(c.gap)), c.second) << c.gap.count() << " us";
  }

  HubFrameReader reader;
  reader.add(slice(f, 0, 4), at(0ms));
  // Unlike add(), idle() closes at exactly the gap; one tick less leaves the burst open.
  EXPECT_EQ(reader.idle(at(100ms) - Duration{1}), Results{});
  EXPECT_EQ(reader.idle(at(100ms)), (Results{garbage}));
}

TEST(HubFrameReader, AnEmptyChunkYieldsNothingButClosesALapsedBurstAndMovesTheLastTime) {
  const Bytes f = frameBytes(9, 10);
  {
    HubFrameReader reader;
    reader.add(slice(f, 0, 4), at(0ms));
    EXPECT_EQ(reader.add(Bytes{}, at(60ms)), Results{});
    // 150 ms after the data, but only 90 ms after the empty chunk. The rest at 160 ms is exactly
    // 100 ms after it, which add() still takes as the same burst.
    EXPECT_EQ(reader.idle(at(150ms)), Results{}) << "the empty chunk kept the burst open";
    EXPECT_EQ(reader.add(slice(f, 4, 8), at(160ms)), (Results{frame(9, 10)}));
  }
  {
    HubFrameReader reader;
    reader.add(slice(f, 0, 4), at(0ms));
    EXPECT_EQ(reader.add(Bytes{}, at(101ms)), (Results{garbage}));
    // 99 ms and then 100 ms after the empty chunk: the half frame was reported at 101 ms and must
    // not be reported again.
    EXPECT_EQ(reader.idle(at(200ms)), Results{});
    EXPECT_EQ(reader.idle(at(201ms)), Results{}) << "nothing left to report";
  }
}

TEST(HubFrameReader, IdleOnANewReaderYieldsNothing) {
  HubFrameReader reader;
  EXPECT_EQ(reader.idle(at(0ms)), Results{});
  EXPECT_EQ(reader.idle(at(10s)), Results{});
}

TEST(HubFrameReader, ResetDropsPendingBytesAndSkippingSilently) {
  HubFrameReader reader;
  reader.add(Bytes{1, 2, 3}, at(0ms));
  reader.reset();
  EXPECT_EQ(reader.idle(at(500ms)), Results{});
  // Alignment restarts at the next byte.
  EXPECT_EQ(reader.add(frameBytes(3, 3), at(510ms)), (Results{frame(3, 3)}));

  reader.add(Bytes{0, 0, 0, 0, 99, 0, 0, 0}, at(520ms));
  reader.reset();
  // Only 10 ms after the invalid zone 99, so no pause has closed that burst; without the reset
  // this frame would be dropped.
  EXPECT_EQ(reader.add(frameBytes(4, 4), at(530ms)), (Results{frame(4, 4)})) << "skipping was cleared";
  EXPECT_EQ(reader.idle(at(1s)), Results{});
}

TEST(HubFrameReader, ATimeBeforeTheLastChunkNeverClosesABurst) {
  HubFrameReader reader;
  const Bytes f = frameBytes(21, 21);
  reader.add(slice(f, 0, 5), at(10s));
  // The elapsed time is negative here, -10 s, and must compare as less than the gap rather than
  // wrap to a huge value.
  EXPECT_EQ(reader.idle(at(0ms)), Results{});
  EXPECT_EQ(reader.add(slice(f, 5, 8), at(5s)), (Results{frame(21, 21)}));
  // The earlier time is now the last chunk time; the burst closes from there.
  reader.add(Bytes{1}, at(5s));
  // Counted from 5 s, although the reader saw a chunk at 10 s before: the last time follows the
  // latest call, not the highest time.
  EXPECT_EQ(reader.idle(at(5s) + hubFrameGap), (Results{garbage}));
}

TEST(HubFrameReader, ResultsHaveReadableTextForms) {
  // Contains the text form checked for HubFrame above, so a change to that format breaks both
  // tests.
  EXPECT_EQ(toString(frame(12, 0)), "HubFrameRead(HubFrame(count 12, raw 0))");
  EXPECT_EQ(toString(garbage), "HubGarbageRead()");
}

}  // namespace
}  // namespace zentik
