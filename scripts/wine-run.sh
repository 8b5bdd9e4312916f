#!/usr/bin/env bash
# Runs a cross-built Windows program (a test, usually) under Wine, quietly,
# in a Wine prefix of the project's own so that nothing of the user's is
# touched. The prefix is made on first use, without dialogs and without a
# display; later runs reuse it. The program's exit status is passed through.
#
#   scripts/wine-run.sh build/mingw/bin/core_port_discovery_test.exe [args...]
#
# ZENTIK_WINEPREFIX chooses another prefix (for example a throw-away one).
# Console programs need no display. A program that opens windows does: with
# ZENTIK_WINE_XVFB=1 and no DISPLAY set it runs on a private Xvfb server
# (one such run at a time, and Wine's own processes end before the server).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 program.exe [arguments...]" >&2
  exit 2
fi

export WINEPREFIX="${ZENTIK_WINEPREFIX:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zentik-wine}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers (they would ask), no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The 64-bit loader itself: the `wine` wrapper looks for a 32-bit one first
# and prints a hint on every run when there is none.
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [[ -n "$candidate" && -x "$candidate" ]]; then
    wine="$candidate"
    break
  fi
done
if [[ -z "$wine" ]]; then
  echo "wine-run: Wine is not installed" >&2
  exit 127
fi
export WINELOADER="$wine"
wineserver="$(dirname "$wine")/wineserver"
[[ -x "$wineserver" ]] || wineserver="$(command -v wineserver || echo wineserver)"

ready="$WINEPREFIX/.zentik-ready"
if [[ ! -e "$ready" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Several tests may start at once: one of them makes the prefix, the
  # others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [[ ! -e "$ready" ]]; then
    echo "wine-run: creating the Wine prefix $WINEPREFIX (once)" >&2
    if ! "$wine" wineboot.exe -i >"$WINEPREFIX.log" 2>&1; then
      echo "wine-run: wineboot failed; see $WINEPREFIX.log" >&2
      exit 1
    fi
    "$wineserver" -w || true
    touch "$ready"
  fi
  flock -u 9
  exec 9>&-
fi

if [[ -n "${ZENTIK_WINE_ON_XVFB:-}" ]]; then
  # Inside xvfb-run: let Wine's desktop process go before the X server does.
  set +e
  "$wine" "$@"
  status=$?
  "$wineserver" -w
  exit $status
fi
if [[ "${ZENTIK_WINE_XVFB:-0}" == 1 && -z "${DISPLAY:-}" ]]; then
  exec 8>"$WINEPREFIX.display.lock"
  flock 8
  # A screen large enough for the main window at 150 % (1800 x 1140), in
  # true colour so that what is painted reads back as it was painted.
  ZENTIK_WINE_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

exec "$wine" "$@"
