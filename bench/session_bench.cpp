// The session's costs, on real files in a temporary folder:
//
//   OpenSession/N       start with a journal of N shots: find it, read and
//                       check every line, count the numbers (goal at 10 000
//                       shots: under 200 ms)
//   OpenAmongSessions/N start with N older sessions of 100 shots beside the
//                       current one: every journal is read to find the one
//                       with the latest last shot (goal at 1000: under 1 s)
//   ReadJournal/N       the reading alone
//   CountSession/N      the numbers alone, from shots in memory
//   RecordShot/N        one more shot in a session of N: its line written to
//                       the journal and the session published (a copy of the
//                       shots and numbers), which must not grow with N
//
// Run with --benchmark_repetitions=N to see medians.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/session/journal_reader.h"
#include "app/session/session_folder.h"
#include "app/session/session_recorder.h"
#include "bench/session_bench_support.h"

using namespace zentik;
using namespace std::chrono;

namespace {

using bench::shotNumber;
using bench::start;

// A folder holding one journal of `shots` shots, removed at the end.
class SessionFolder {
 public:
  explicit SessionFolder(std::int64_t shots) {
    SessionRecorder recorder(path(), 10, [](const std::string&) {});
    for (std::int64_t i = 1; i <= shots; ++i) recorder.record(shotNumber(i));
    _journal = journalsIn(path()).front();
  }
  const std::filesystem::path& path() const { return _folder.path(); }
  const std::filesystem::path& journal() const { return _journal; }
  // "Now": a minute after the last shot, so that the session is taken up.
  WallTime now(std::int64_t shots) const { return start + milliseconds{350 * shots} + minutes{1}; }

 private:
  bench::ScratchFolder _folder{"zentik-session-bench"};
  std::filesystem::path _journal;
};

void OpenSession(benchmark::State& state) {
  SessionFolder folder(state.range(0));
  for (auto _ : state) {
    SessionRecorder recorder(folder.path(), 10, [](const std::string&) {});
    recorder.resume(folder.now(state.range(0)));
    if (recorder.stats().shots() != state.range(0)) state.SkipWithError("the session was not taken up");
    benchmark::DoNotOptimize(recorder.stats().averageRingTenths());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OpenAmongSessions(benchmark::State& state) {
  SessionFolder folder(100);
  {
    // Older sessions, a day apart, each its own journal.
    SessionRecorder older(folder.path(), 10, [](const std::string&) {});
    for (std::int64_t day = 1; day <= state.range(0); ++day) {
      for (std::int64_t i = 1; i <= 100; ++i) {
        JournalEntry e = shotNumber(i);
        e.time = localOffsetTime(e.time.time - hours{24 * day});
        older.record(e);
      }
    }
  }
  for (auto _ : state) {
    SessionRecorder recorder(folder.path(), 10, [](const std::string&) {});
    recorder.resume(folder.now(100));
    if (recorder.stats().shots() != 100) state.SkipWithError("the session was not taken up");
  }
}

void ReadJournal(benchmark::State& state) {
  SessionFolder folder(state.range(0));
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(readJournal(folder.journal(), error));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void CountSession(benchmark::State& state) {
  std::vector<JournalEntry> shots;
  for (std::int64_t i = 1; i <= state.range(0); ++i) shots.push_back(shotNumber(i));
  for (auto _ : state) benchmark::DoNotOptimize(SessionStats::of(shots, 10));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RecordShot(benchmark::State& state) {
  SessionFolder folder(state.range(0));
  SessionRecorder recorder(folder.path(), 10, [](const std::string&) {});
  recorder.resume(folder.now(state.range(0)));
  std::int64_t next = state.range(0) + 1;
  for (auto _ : state) {
    recorder.record(shotNumber(next++));
    // What the notifier publishes with every shot.
    auto shots = recorder.shots();
    auto stats = recorder.stats();
    benchmark::DoNotOptimize(shots);
    benchmark::DoNotOptimize(stats);
  }
}

}  // namespace

BENCHMARK(OpenSession)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAmongSessions)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadJournal)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(CountSession)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordShot)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
