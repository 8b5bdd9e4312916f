#!/usr/bin/env bash
# Sets up, builds and runs the program. Until the scoreboard window exists
# the program of the day is the zentik-hub tool: without arguments it
# watches for a Hub and prints what arrives.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ $# -eq 0 ]; then set -- monitor; fi
exec build/default/bin/zentik-hub "$@"
