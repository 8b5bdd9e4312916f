#!/usr/bin/env bash
# Makes the README's pictures: the scoreboard under Xvfb, with a simulated
# Hub on a pseudo-terminal, in settings and data folders of its own.
# Needs a build (bash scripts/run.sh or cmake --build --preset default).
#
#   bash scripts/screenshot.sh [output.png]   docs/screenshot.png: one shot, at rest
#   bash scripts/screenshot.sh --session [DIR]
#       docs/session.png: the session panel and the zone map after 23 shots;
#       with DIR, the panel in both themes and both layouts as well
#       (DIR/session-{light,dark}-{target,score}.png)
#   bash scripts/screenshot.sh --range [LANES [WxH [THEME [output.png]]]]
#       docs/range.png: the range's grid of 8 lanes at 1920x1080, dark; one
#       lane's Hub says nothing, the others have shot twice
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/default/bin
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# shoot OUTPUT SHOTS SECONDS [SETTINGS-JSON]: the window after SECONDS, the
# Hub playing the script SHOTS, the settings file holding SETTINGS-JSON.
shoot() {
  local out="$1" shots="$2" seconds="$3" settings="${4:-}" run
  run="$(mktemp -d "$work/run.XXXX")"
  mkdir -p "$run/config/zentik-scoreboard" "$(dirname "$out")"
  [ -n "$settings" ] && printf '%s\n' "$settings" >"$run/config/zentik-scoreboard/settings.json"
  "$bin/zentik-hub" simulate --script "$shots" --interval 150 --link "$run/hub" >"$run/hub.log" &
  local hub=$!
  for _ in $(seq 50); do [ -e "$run/hub" ] && break; sleep 0.1; done
  XDG_CONFIG_HOME="$run/config" XDG_DATA_HOME="$run/data" \
    xvfb-run -a -s "-screen 0 1220x780x24" bash -c '
      "$1" --hub-port "$2=SIM00001" & app=$!
      sleep "$4"
      xwd -root -silent | convert xwd:- -crop 1200x760+10+10 +repage "$3"
      kill -TERM $app; wait $app' _ "$bin/zentik_scoreboard" "$run/hub" "$out" "$seconds"
  kill "$hub" 2>/dev/null || true
  wait "$hub" 2>/dev/null || true
  echo "wrote $out"
}

# range LANES WxH THEME OUTPUT: the grid of LANES simulated Hubs, each with a
# lane of its own in the settings, in a window of WxH.
range() {
  local lanes="$1" size="$2" theme="$3" out="$4" run i settings args=() w h
  local shooters=(- Anna Ben Clara Dev Eva Finn Greta Hugo Ida)
  local zones=("2 top" "0" "5" "9" "3 bottom" "1 right" "7" "4" "12")
  run="$(mktemp -d "$work/run.XXXX")"
  mkdir -p "$run/config/zentik-scoreboard" "$(dirname "$out")"
  settings="[]"
  for i in $(seq 1 "$lanes"); do
    settings="$(python3 -c 'import json,sys; l=json.loads(sys.argv[1]); l.append({"lane":int(sys.argv[2]),"name":"Lane "+sys.argv[2],"shooter":sys.argv[3],"hub":"SIM%s"%sys.argv[2]}); print(json.dumps(l))' "$settings" "$i" "${shooters[$i]:-}")"
    if [ "$i" -eq 3 ]; then
      printf 'wait 60000\n' >"$run/shots$i"
    else
      printf 'wait %d\n%s\nwait 800\n%s\nwait 60000\n' $((2000 + i * 150)) "${zones[$((i % 9))]}" \
        "${zones[$(((i + 3) % 9))]}" >"$run/shots$i"
    fi
    "$bin/zentik-hub" simulate --script "$run/shots$i" --interval 150 --link "$run/hub$i" >"$run/hub$i.log" &
    args+=(--hub-port "$run/hub$i=SIM$i")
  done
  python3 -c 'import json,sys; print(json.dumps({"theme":sys.argv[1],"preferredHubSerial":"SIM1","lanes":sys.argv[2]}))' \
    "$theme" "$settings" >"$run/config/zentik-scoreboard/settings.json"
  for i in $(seq 1 "$lanes"); do
    for _ in $(seq 50); do [ -e "$run/hub$i" ] && break; sleep 0.1; done
  done
  w="${size%x*}" h="${size#*x}"
  XDG_CONFIG_HOME="$run/config" XDG_DATA_HOME="$run/data" \
    xvfb-run -a -s "-screen 0 $((w + 20))x$((h + 20))x24" bash -c '
      geometry="$1"; out="$2"; shift 2
      "$@" -geometry "$geometry+10+10" & app=$!
      sleep 6
      xwd -root -silent | convert xwd:- -crop "$geometry+10+10" +repage "$out"
      kill -TERM $app; wait $app' _ "$size" "$out" "$bin/zentik_scoreboard" "${args[@]}"
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  echo "wrote $out"
}

if [ "${1:-}" = "--range" ]; then
  range "${2:-8}" "${3:-1920x1080}" "${4:-dark}" "${5:-docs/range.png}"
  exit 0
fi

if [ "${1:-}" != "--session" ]; then
  # The Hub: keep-alive frames, then, once the window is up, one shot in
  # ring 2, upper quarter, at rest by the time of the picture.
  printf 'wait 2500\n2 top\nwait 60000\n' >"$work/shots"
  shoot "${1:-docs/screenshot.png}" "$work/shots" 5
  exit 0
fi

# A training run: two full series of ten and three shots of the third, the
# hits of the inner rings leaning low and left; the last one in ring 1,
# at rest by the time of the picture.
cat >"$work/session" <<'EOF'
wait 2500
3 left
2 bottom
5
1 left
0
3 bottom
7
2 left
4
1 top
2 left
0
3 bottom
6
2 bottom
1 right
4
3 left
2 top
5
0
2 left
1 bottom
wait 60000
EOF
shoot docs/session.png "$work/session" 9 '{"sessionPanel": true, "zoneMap": "session", "theme": "dark"}'
if [ -n "${2:-}" ]; then
  for theme in light dark; do
    for view in target score; do
      shoot "$2/session-$theme-$view.png" "$work/session" 9 \
        "{\"sessionPanel\": true, \"zoneMap\": \"session\", \"theme\": \"$theme\", \"view\": \"$view\"}"
    done
  done
fi
