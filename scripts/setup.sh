#!/usr/bin/env bash
# Installs everything the project needs on Debian 12: compilers, Qt, SDL2
# audio, HarfBuzz, zlib, font and icon converters, packaging checks, test
# and benchmark libraries, the MinGW-w64 cross compiler, NSIS for the
# Windows installer and Wine (with a PulseAudio server for it to play
# into), LibreOffice Calc without its windows (the exported CSV is read
# back by it), and the fonts and icons pinned by package-lock.json. Safe
# to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  qt6-base-dev libsdl2-dev libharfbuzz-dev
  woff2 librsvg2-bin icoutils desktop-file-utils appstream lintian python3-debian
  x11-apps x11-utils imagemagick libxcb-damage0-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libdbus-1-dev dbus-daemon libudev-dev
  g++-mingw-w64-x86-64 nsis wine wine64 xvfb xauth pulseaudio pulseaudio-utils
  zlib1g-dev libz-mingw-w64-dev
  libreoffice-calc-nogui
  python3
  at-spi2-core python3-pyatspi openbox python3-xlib
)
# Node.js may come from elsewhere than Debian (with its own npm): only ask
# Debian for it when there is no npm at all.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Fonts, icons and their licence texts, pinned by the lock file.
stamp=node_modules/.zentik-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: installing fonts and icons (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
