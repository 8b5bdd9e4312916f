#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build, the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the Windows units cross-built
# with MinGW-w64 and run under Wine, and the bounded fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
run_preset() {
  local preset=$1
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # A test that hangs fails after ten minutes instead of holding the run.
  ctest --preset "$preset" -j "$jobs" --timeout 600
}

run_preset default
# The system libraries' own leaks are listed in tests/lsan.supp; every other
# leak fails the run. Full allocation stacks (not only the frames that keep
# frame pointers) let those entries match a library's frames wherever the
# allocation itself happened.
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" ASAN_OPTIONS="fast_unwind_on_malloc=0" run_preset asan

echo "== fuzz"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target zentik_fuzz_targets
bash scripts/fuzz.sh

run_preset mingw
