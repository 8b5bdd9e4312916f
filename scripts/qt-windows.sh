#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (MinGW-w64) from Debian's own qt6-base source,
# and HarfBuzz from Debian's harfbuzz source, into a machine cache outside the
# checkout. Nothing is downloaded from anywhere but Debian's archive.
#
#   bash scripts/qt-windows.sh          # prints the prefix, building it once
#
# The prefix is keyed by the source versions, this script, the patches beside
# it and the cross compiler's version, so a machine pays the build (about half
# an hour on two cores) once, and a change to any of those builds afresh.
# ZENTIK_CACHE_DIR chooses another cache folder.
#
# Only what the program uses is built: Core, Gui, Widgets and the Windows
# platform plugin, with Qt's bundled FreeType, HarfBuzz, zlib, libpng and
# PCRE2. Debian's own Qt of the same version provides the host tools (moc,
# rcc, uic), so none are built here.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
patches="$here/qt-windows-patches"
cache="${ZENTIK_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zentik}"
mkdir -p "$cache"

cross=x86_64-w64-mingw32
host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake
log() { echo "qt-windows: $*" >&2; }

# The same Qt as the Linux build: Debian's version of the installed libraries.
qt_version=$(dpkg-query -W -f='${source:Version}' libqt6core6 2>/dev/null || true)
hb_version=$(dpkg-query -W -f='${source:Version}' libharfbuzz-dev 2>/dev/null || true)
if [[ -z "$qt_version" || -z "$hb_version" ]]; then
  log "Debian's qt6-base-dev and libharfbuzz-dev must be installed first (scripts/setup.sh)"
  exit 1
fi

# Everything that decides what gets built goes into the key.
key=$( {
  echo "qt6-base $qt_version harfbuzz $hb_version"
  "$cross-g++-posix" --version | head -n 1
  cat "$0"
  if [[ -d "$patches" ]]; then cat "$patches"/*; fi
} | sha256sum | cut -c1-16)
prefix="$cache/qt6-mingw-$key"
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

# One build at a time; a second caller waits and then finds it done.
exec 9>"$cache/qt6-mingw.lock"
flock 9
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi
started=$(date +%s)
log "building Qt $qt_version and HarfBuzz $hb_version for Windows into $prefix (once per machine)"

# --- sources, through a private apt configuration ------------------------------
# The machine's own sources list is left alone: a list of our own with the
# source entries of the same archive, and a lists folder of our own.
work="$cache/qt6-mingw-work-$key"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/src"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
# The archive's address is the machine's own (its apt configuration, so a
# local mirror serves as well): the source entries of every archive that
# carries this release's suites.
python3 "$here/apt-source-entries.py" "$suite" >"$work/apt/sources.list"
if [[ ! -s "$work/apt/sources.list" ]]; then
  log "no Debian archive for $suite in this machine's apt configuration (/etc/apt/sources.list*)"
  exit 1
fi
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$work/apt/lists" -o "APT::Sandbox::User=root" -q)
apt-get "${apt_opts[@]}" update >/dev/null
fetch() {  # package version
  local pkg=$1 version=$2
  (cd "$work/src" && { apt-get "${apt_opts[@]}" source --download-only "$pkg=$version" >/dev/null 2>&1 ||
                       apt-get "${apt_opts[@]}" source --download-only "$pkg" >/dev/null; })
  local dsc
  dsc=$(ls "$work/src/${pkg}"_*.dsc | head -n 1)
  (cd "$work/src" && dpkg-source --no-check -x "$dsc" "$pkg" >/dev/null)
}
fetch qt6-base "$qt_version"
fetch harfbuzz "$hb_version"

# --- the toolchain: shared C and C++ runtimes, as the DLLs ship them ------------
cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cross-gcc-posix)
set(CMAKE_CXX_COMPILER $cross-g++-posix)
set(CMAKE_RC_COMPILER $cross-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$cross $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# --- HarfBuzz: one translation unit, a static library ----------------------------
hb="$work/src/harfbuzz"
mkdir -p "$prefix/include/harfbuzz" "$prefix/lib"
"$cross-g++-posix" -O2 -DNDEBUG -ffile-prefix-map="$hb"="harfbuzz-$hb_version" -std=c++17 -w -I"$hb/src" -c "$hb/src/harfbuzz.cc" -o "$work/harfbuzz.o"
"$cross-ar" rcs "$prefix/lib/libharfbuzz.a" "$work/harfbuzz.o"
cp "$hb"/src/hb.h "$hb"/src/hb-*.h "$prefix/include/harfbuzz/"
rm -f "$prefix/include/harfbuzz/"hb-*-private.h
log "HarfBuzz done"

# --- Qt ------------------------------------------------------------------------------
qt="$work/src/qt6-base"
if [[ -d "$patches" ]]; then
  for p in "$patches"/*.patch; do
    [[ -e "$p" ]] || continue
    log "applying $(basename "$p")"
    patch -d "$qt" -p1 --forward --quiet <"$p"
  done
fi
features=(
  # What the program does not use.
  sql network dbus printsupport concurrent xml testlib opengl opengl_dynamic dynamicgl opengles2
  vulkan tabletevent zstd icu jpeg gif sessionmanager
  # Debian's libraries are for Linux; Qt's bundled copies are built instead.
  system_zlib system_png system_pcre2 system_freetype system_harfbuzz system_doubleconversion
)
# For release, with the build's own folders mapped away from what the
# libraries carry (assertion texts, debug paths).
release_flags=(-O2 -DNDEBUG "-ffile-prefix-map=$qt=qt6-base-$qt_version" "-ffile-prefix-map=$work/build=qt6-base-build")
flags=()
for f in "${features[@]}"; do flags+=("-DFEATURE_$f=OFF"); done
cmake -S "$qt" -B "$work/build" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="${release_flags[*]}" -DCMAKE_CXX_FLAGS_RELEASE="${release_flags[*]}" \
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
  -DINPUT_opengl=no -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_accessibility=ON -DFEATURE_direct2d=ON \
  "${flags[@]}" >"$work/configure.log" 2>&1 || { tail -n 60 "$work/configure.log" >&2; exit 1; }
log "Qt configured; building (this is the long part)"
cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; exit 1; }

# The licences of Qt as shipped and of every third-party part compiled into
# it (the files the build read tell which), and where the sources are.
mkdir -p "$prefix/share/licenses"
cp "$qt"/LICENSES/LGPL-3.0-only.txt "$prefix/share/licenses/Qt-LGPL-3.0.txt" 2>/dev/null ||
  cp "$qt"/LICENSE.LGPL3 "$prefix/share/licenses/Qt-LGPL-3.0.txt"
cp "$qt"/LICENSES/GPL-3.0-only.txt "$prefix/share/licenses/Qt-GPL-3.0.txt" 2>/dev/null || true
cp "$qt"/LICENSES/GPL-2.0-only.txt "$prefix/share/licenses/Qt-GPL-2.0.txt" 2>/dev/null || true
cp "$hb"/COPYING "$prefix/share/licenses/HarfBuzz-COPYING.txt"
(cd "$work/build" && ninja -t deps) >"$work/deps.txt"
python3 "$here/qt-third-party-notices.py" "$qt" "$work/deps.txt" "$prefix/share/licenses"
{
  echo "Qt for Windows in this program was built from Debian's source packages."
  echo "Get them with: apt-get source qt6-base=$qt_version harfbuzz=$hb_version"
  echo "(or from Debian's snapshot archive under the same names and versions)."
  echo
  echo "qt6-base $qt_version (Debian source package)"
  if compgen -G "$patches/*.patch" >/dev/null; then
    echo "  our patches, applied in this order:"
    for p in "$patches"/*.patch; do echo "    $(basename "$p")"; done
  else
    echo "  our patches: none"
  fi
  echo "  cross compiler: $("$cross-g++-posix" --version | head -n 1)"
  echo "  configured with:"
  echo "    cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON"
  echo "      -DCMAKE_C_FLAGS_RELEASE='-O2 -DNDEBUG' -DCMAKE_CXX_FLAGS_RELEASE='-O2 -DNDEBUG'"
  echo "      -DQT_HOST_PATH=/usr -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF"
  echo "      -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DINPUT_opengl=no"
  echo "      -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_accessibility=ON -DFEATURE_direct2d=ON"
  for f in "${features[@]}"; do echo "      -DFEATURE_$f=OFF"; done
  echo
  echo "harfbuzz $hb_version (Debian source package)"
  echo "  our patches: none"
  echo "  built as one static library: g++ -O2 -DNDEBUG -std=c++17 -c src/harfbuzz.cc"
} >"$prefix/share/licenses/SOURCES.txt"

rm -rf "$work"
touch "$prefix/.complete"
log "done in $(( $(date +%s) - started )) s"
echo "$prefix"
