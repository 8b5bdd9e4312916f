#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build, the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the bounded fuzz runs, and
# the Windows build (MinGW-w64, with Qt for Windows: the units, the host, the
# engine and the zip) run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
run_preset() {
  local preset=$1
  echo "== $preset"
  cmake --preset "$preset" "${@:2}" >/dev/null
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

# Qt for Windows, built from Debian's sources once per machine into a cache
# (about half an hour on two cores the first time, then nothing): the
# Windows program's engine and module are built with it.
qt_windows=$(bash scripts/qt-windows.sh)
run_preset mingw -DZENTIK_QT_WINDOWS_PREFIX="$qt_windows"
