// What making each journal line durable costs per shot, on a real file in
// a temporary folder (the machine's own disk, not a tmpfs):
//
//   PlainLine             the line handed to the system in one write, no
//                         sync: the floor, and what the journal did before
//   DurableLineOnMainThread  JournalWriter::append: the same write, and the
//                         sync handed to the writer's own thread; this is
//                         what a shot's way to the screen pays
//   DurableLineInAll      the same, waiting until the line is on the disk:
//                         the whole cost of a durable line
//   SyncedInline          write and fdatasync on the calling thread: what
//                         the shot would pay without the thread
//
// Run with --benchmark_repetitions=N to see medians.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/session/journal_file.h"
#include "app/session/journal_writer.h"
#include "bench/session_bench_support.h"

using namespace zentik;
using namespace std::chrono;

namespace {

using bench::shotNumber;

// A fresh journal's path in a folder of its own, removed at the end.
class BenchFolder {
 public:
  std::filesystem::path journal() const { return _folder.path() / "session-20260314T100000Z.journal"; }

 private:
  bench::ScratchFolder _folder{"zentik-durable-bench"};
};

void PlainLine(benchmark::State& state) {
  BenchFolder folder;
  WriteFailure error;
  bool locked = false;
  auto file = JournalFile::open(folder.journal(), error, locked);
  std::int64_t next = 1;
  for (auto _ : state) {
    const std::string line = journalLine(shotNumber(next++));
    if (file->append(line, error) != static_cast<std::int64_t>(line.size())) state.SkipWithError(error.reason.c_str());
  }
}

void SyncedInline(benchmark::State& state) {
  BenchFolder folder;
  WriteFailure error;
  bool locked = false;
  auto file = JournalFile::open(folder.journal(), error, locked);
  std::string syncError;
  std::int64_t next = 1;
  for (auto _ : state) {
    const std::string line = journalLine(shotNumber(next++));
    if (file->append(line, error) != static_cast<std::int64_t>(line.size())) state.SkipWithError(error.reason.c_str());
    if (!file->sync(syncError)) state.SkipWithError(syncError.c_str());
  }
}

void durableLine(benchmark::State& state, bool waitForTheDisk) {
  BenchFolder folder;
  JournalWriter writer(folder.journal());
  WriteFailure error;
  std::int64_t next = 1;
  for (auto _ : state) {
    if (!writer.append(shotNumber(next++), error)) state.SkipWithError(error.reason.c_str());
    if (waitForTheDisk) writer.waitUntilDurable();
  }
  // Outside the timing: the syncs still running are not the next run's.
  writer.waitUntilDurable();
}

void DurableLineOnMainThread(benchmark::State& state) { durableLine(state, false); }
void DurableLineInAll(benchmark::State& state) { durableLine(state, true); }

}  // namespace

BENCHMARK(PlainLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(DurableLineOnMainThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(DurableLineInAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(SyncedInline)->Unit(benchmark::kMicrosecond);
