#!/usr/bin/env bash
# Runs a cross-built Windows test program under Wine, quietly, with a
# prefix of the project's own so that nothing of the user's is touched.
export WINEPREFIX="${ZENTIK_WINEPREFIX:-$HOME/.cache/zentik-wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine)
exec "$wine" "$@"
