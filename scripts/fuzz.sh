#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build for a bounded time each.
# Build first:  cmake --preset fuzz && cmake --build --preset fuzz
# FUZZ_SECONDS sets the time per target (default 10: five targets, about a
# minute in all, the bounded step of the test command). Each target keeps its
# growing corpus in build/fuzz/corpus/<target>; a crash leaves its input in
# build/fuzz/crashes/ and makes the script fail.
#
# Inputs reach 64 KiB, the size of a real "load" message (a centre sound),
# and a run fails on memory growth: a single allocation above 64 MB or a
# resident size above 1 GB. The targets themselves check that what an input
# costs stays in proportion to its size.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
seconds=${FUZZ_SECONDS:-10}
shopt -s nullglob
targets=("$build"/bin/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/bin: build the fuzz preset first" >&2
  exit 1
fi

mkdir -p "$build/crashes"
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  # Hand-made starting points (tests/fuzz/seeds/<target>) are read, never written.
  seeds=()
  if [ -d "tests/fuzz/seeds/$name" ]; then seeds=("tests/fuzz/seeds/$name"); fi
  echo "== $name (${seconds}s)"
  "$target" "$corpus" "${seeds[@]}" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=64 \
    -artifact_prefix="$build/crashes/$name-" -print_final_stats=1
done
