#!/usr/bin/env bash
# The Linux package as a user and Debian meet it: CPack makes the .deb, whose
# dependencies must all be Debian packages; lintian must have nothing to say
# at its default level, nor about hardening; it is unpacked into a scratch
# root; the copyright file there must be machine-readable and state every
# licence it names, the changelog be for the package's version, the manual
# page of zentik-hub name every option its help does; the desktop entry and
# the AppStream metadata must validate, the icon be in the hicolor theme; and
# the installed program, started from the scratch root on a private X server,
# must show its window (it does so once its first frame is painted) and end
# with status 0 when asked to close.
#
#   tests/packaging/linux_package_test.sh <build dir>
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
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

# Debian's package checker: no error, no warning, and none of the hardening
# remarks it files as information (binding at start). Its remark on fortified
# functions is left to the check below: it also names a program whose every
# call the compiler could prove safe, which needs no check at run time.
lintian --fail-on none --display-info --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian did not run"; }
if grep -E '^(E|W): |^I: [^ ]+ hardening-' "$work/lintian.log" |
  grep -v ' hardening-no-fortify-functions ' >"$work/lintian-findings.log"; then
  cat "$work/lintian-findings.log" >&2
  fail "lintian finds fault with the package"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
doc="$root/usr/share/doc/zentik-scoreboard"
for f in \
  usr/bin/zentik_scoreboard \
  usr/bin/zentik-hub \
  usr/lib/zentik-scoreboard/zentik_scoreboard \
  usr/lib/zentik-scoreboard/data/app.so \
  usr/lib/zentik-scoreboard/data/app_assets/assets/sounds/centre.wav \
  usr/lib/udev/rules.d/70-zentik-hub.rules \
  usr/share/applications/zentik_scoreboard.desktop \
  usr/share/metainfo/com.zentik.scoreboard.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/zentik_scoreboard.svg \
  usr/share/man/man1/zentik_scoreboard.1.gz \
  usr/share/man/man1/zentik-hub.1.gz \
  usr/share/doc/zentik-scoreboard/copyright \
  usr/share/doc/zentik-scoreboard/changelog.gz; do
  [[ -e "$root/$f" ]] || fail "$f is missing"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/zentik_scoreboard.png"
  [[ -e "$icon" ]] || fail "the ${size} px icon is missing"
  [[ "$(identify -format '%wx%h' "$icon")" == "${size}x${size}" ]] || fail "the ${size} px icon has another size"
done

# The programs call the C library's checked functions (__memcpy_chk ...,
# only with _FORTIFY_SOURCE) and the stack check (only with a stack
# protector).
symbols=$(readelf --dyn-syms -W "$root/usr/lib/zentik-scoreboard/zentik_scoreboard" \
  "$root/usr/lib/zentik-scoreboard/data/app.so" "$root/usr/bin/zentik-hub")
grep -qE ' UND +__[a-z0-9_]+_chk@' <<<"$symbols" || fail "no program calls a fortified function"
grep -qE ' UND +__stack_chk_fail@' <<<"$symbols" || fail "no program has a stack protector"

# The copyright file in Debian's machine-readable form: it parses, and every
# licence a Files paragraph names has its text, either there or in a
# paragraph of its own; the fonts' licence is the one their package carries.
/usr/bin/python3 - "$doc/copyright" "$source_dir/node_modules/@fontsource/inter/LICENSE" <<'PY' ||
import sys
from debian.copyright import Copyright

with open(sys.argv[1], encoding="utf-8") as f:
    copyright = Copyright(f, strict=True)
texts = {p.license.synopsis: p.license.text for p in copyright.all_license_paragraphs()}
for files in copyright.all_files_paragraphs():
    name = files.license.synopsis
    if not files.license.text and not texts.get(name):
        sys.exit(f"the licence {name} of {' '.join(files.files)} has no text")
def lines(text):
    return [line.strip() for line in text.strip().splitlines() if line.strip()]
with open(sys.argv[2], encoding="utf-8") as f:
    ofl = f.read()
if lines(texts.get("OFL-1.1", "")) != lines(ofl[ofl.index("This Font Software is licensed"):]):
    sys.exit("the OFL-1.1 text is not the fonts' own")
PY
  fail "the copyright file is not machine-readable or leaves a licence out"

# The changelog is for this version of the package.
zcat "$doc/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[[ "$changelog_version" == "$(dpkg-deb -f "$deb" Version)" ]] ||
  fail "the changelog's latest version is $changelog_version, the package's $(dpkg-deb -f "$deb" Version)"

# Every option that zentik-hub's help names has its entry in the manual page:
# a line of its own that starts with it (a mention in an example is not one).
manual=$(MANWIDTH=200 LC_ALL=C.UTF-8 man --nh --nj -l "$root/usr/share/man/man1/zentik-hub.1.gz")
options=$("$root/usr/bin/zentik-hub" help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[[ -n "$options" ]] || fail "zentik-hub help names no options"
for option in $options; do
  grep -qE -- "^ +$option( |$)" <<<"$manual" || fail "the manual page of zentik-hub leaves out $option"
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
