#!/usr/bin/env bash
# The Linux package as a user meets it: CPack makes the .deb, whose
# dependencies must all be Debian packages; it is unpacked into a scratch
# root; the desktop entry and the AppStream metadata there must validate, the
# icon be in the hicolor theme; and the installed program, started from the
# scratch root on a private X server, must show its window (it does so once
# its first frame is painted) and end with status 0 when asked to close.
#
#   tests/packaging/linux_package_test.sh <build dir>
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "linux package: $*" >&2
  exit 1
}

if ! (cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$work/package") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
deb=$(ls "$work"/package/*.deb)

# Every dependency is a package of the system's own archive.
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n "$depends" ]] || fail "the package declares no dependencies"
for dep in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//' | tr -d ' '); do
  apt-cache show "$dep" >/dev/null 2>&1 || dpkg -s "$dep" >/dev/null 2>&1 || fail "unknown dependency $dep"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in \
  usr/bin/zentik_scoreboard \
  usr/lib/zentik-scoreboard/zentik_scoreboard \
  usr/lib/zentik-scoreboard/data/app.so \
  usr/lib/zentik-scoreboard/data/app_assets/assets/sounds/centre.wav \
  usr/lib/udev/rules.d/70-zentik-hub.rules \
  usr/share/applications/zentik_scoreboard.desktop \
  usr/share/metainfo/com.zentik.scoreboard.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/zentik_scoreboard.svg; do
  [[ -e "$root/$f" ]] || fail "$f is missing"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/zentik_scoreboard.png"
  [[ -e "$icon" ]] || fail "the ${size} px icon is missing"
  [[ "$(identify -format '%wx%h' "$icon")" == "${size}x${size}" ]] || fail "the ${size} px icon has another size"
done

desktop-file-validate "$root/usr/share/applications/zentik_scoreboard.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.zentik.scoreboard.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "the AppStream metadata does not validate"; }
# The desktop entry starts the installed command.
grep -qx 'Exec=zentik_scoreboard' "$root/usr/share/applications/zentik_scoreboard.desktop" || fail "Exec is not the command"

# The installed program, with a home of its own and no sound device.
mkdir -p "$work/home"
cat >"$work/run.sh" <<'RUN'
#!/usr/bin/env bash
"$1" &
pid=$!
shown=0
for _ in $(seq 1 600); do
  if xwininfo -name "Zentik Scoreboard" 2>/dev/null | grep -q "Map State: IsViewable"; then
    shown=1
    break
  fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -TERM $pid 2>/dev/null || true
wait $pid
status=$?
[[ $shown == 1 ]] || { echo "the window was never shown" >&2; exit 1; }
exit $status
RUN
chmod +x "$work/run.sh"
env -u QT_QPA_PLATFORM HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_DATA_HOME="$work/home/.local/share" SDL_AUDIODRIVER=dummy \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$work/run.sh" "$root/usr/bin/zentik_scoreboard" ||
  fail "the installed program did not show its window and close cleanly"
echo "linux package: $(basename "$deb") installs, validates and starts"
