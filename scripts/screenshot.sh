#!/usr/bin/env bash
# Makes docs/screenshot.png: the scoreboard under Xvfb, with a simulated Hub
# on a pseudo-terminal that shoots once, in a settings folder of its own.
# Needs a build (bash scripts/run.sh or cmake --build --preset default).
#
#   bash scripts/screenshot.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshot.png}"
bin=build/default/bin
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# The Hub: keep-alive frames, then, once the window is up, one shot in ring
# 2, upper quarter, at rest by the time of the picture.
printf 'wait 2500\n2 top\nwait 60000\n' >"$work/shots"
"$bin/zentik-hub" simulate --script "$work/shots" --link "$work/hub" >"$work/hub.log" &
for _ in $(seq 50); do [ -e "$work/hub" ] && break; sleep 0.1; done

export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1220x780x24" bash -c '
  "$1" --hub-port "$2=SIM00001" & app=$!
  sleep 5
  xwd -root -silent | convert xwd:- -crop 1200x760+10+10 +repage "$3"
  kill -TERM $app; wait $app' _ "$bin/zentik_scoreboard" "$work/hub" "$out"
echo "wrote $out"
