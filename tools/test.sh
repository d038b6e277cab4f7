#!/usr/bin/env bash
# Installs what the tests need when it is missing, builds the programs and runs every test (unit,
# end-to-end through pipes, and in a real terminal).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh test
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j2
