#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build, the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the bounded fuzz runs, and
# the Windows build (MinGW-w64, with Qt for Windows: the units, the host, the
# engine and the zip) run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Every process started from here on carries this mark in its environment, so
# that one a test left behind is told apart from everything else on the
# machine. Once the run is over, whatever still carries it and is still
# running fails the run, named. Wine's own processes (its server and the
# programs of its system folder) serve the whole prefix and end with its
# server, a few seconds after its last program: they are waited for, not
# counted.
ZENTIK_TEST_RUN="$$-$(date +%s%N)"
export ZENTIK_TEST_RUN
marked_processes() {
  local dir entry
  local -a environment
  for dir in /proc/[0-9]*; do
    mapfile -d '' environment 2>/dev/null <"$dir/environ" || continue
    for entry in "${environment[@]}"; do
      if [[ "$entry" == "ZENTIK_TEST_RUN=$ZENTIK_TEST_RUN" ]]; then
        echo "${dir#/proc/}"
        break
      fi
    done
  done
}
command_of() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null; }
no_process_left_behind() {
  local status=$? pid command left=()
  for _ in $(seq 1 50); do
    left=()
    for pid in $(marked_processes); do
      command=$(command_of "$pid")
      [[ -z "$command" || "$command" == *wineserver* || "${command,,}" == c:\\windows\\* ]] && continue
      left+=("$pid")
    done
    [[ ${#left[@]} -eq 0 ]] && break
    sleep 0.2
  done
  for pid in "${left[@]}"; do
    echo "test: a test left a process behind: $pid $(command_of "$pid")" >&2
  done
  if [[ ${#left[@]} -gt 0 && $status -eq 0 ]]; then status=1; fi
  exit $status
}
trap no_process_left_behind EXIT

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
