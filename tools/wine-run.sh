#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's settings: the prefix made by
# tools/wine-env.sh (unless WINEPREFIX is set already) and Wine's own diagnostics off.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$repo/build-windows-deps/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
