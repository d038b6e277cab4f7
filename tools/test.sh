#!/usr/bin/env bash
# Builds the program and runs every test (unit, end-to-end through pipes, and in a real terminal).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j2
