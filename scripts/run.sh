#!/usr/bin/env bash
# Sets up, builds and runs the scoreboard window. Arguments go to the
# program, e.g. "--hub-port /dev/pts/3=SIM1" for a simulated Hub; with
# "zentik-hub" first, the rest goes to the command-line tool instead:
#
#   bash scripts/run.sh                          # the scoreboard
#   bash scripts/run.sh zentik-hub simulate      # a simulated Hub
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ "${1:-}" = "zentik-hub" ]; then
  shift
  exec build/default/bin/zentik-hub "$@"
fi
exec build/default/bin/zentik_scoreboard "$@"
