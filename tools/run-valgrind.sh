#!/usr/bin/env bash
# Runs one complete renaming under valgrind memcheck: the default Debug build's program on a
# three-skin model with its answers redirected from a file (a quoted answer with a comma, a plain
# one, and one of 100 bytes that is stored without a terminator). Fails on any memory error or
# leak, and when the names did not reach the file. PATHMEND_BUILD_DIR names another build
# directory.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

build="${PATHMEND_BUILD_DIR:-build}"
if [ ! -x "$build/pathmend" ]; then
  if [ "$build" = build ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default --target pathmend
  else
    echo "no program at $build/pathmend" >&2
    exit 1
  fi
fi
program="$(cd "$build" && pwd)/pathmend"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

long_name="$(printf 'd%.0s' $(seq 1 100))"
python3 - "$repo/tests/e2e" "$work" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from md2model import build_md2
with open(sys.argv[2] + "/model.md2", "wb") as out:
    out.write(build_md2([b"players/male/grunt.pcx", b"players/male/cipher.pcx", b"players/male/claymore.pcx"]))
EOF
cp "$work/model.md2" "$work/original.md2"
printf '"skins/a, b.pcx"\r\nskins/second.pcx\n%s\n' "$long_name" >"$work/answers.txt"

status=0
(cd "$work" && valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
  --log-file="$work/valgrind.log" "$program" -v model.md2 <answers.txt >output.txt) || status=$?
cat "$work/valgrind.log"
if [ "$status" -ne 0 ] || ! grep -q 'ERROR SUMMARY: 0 errors' "$work/valgrind.log"; then
  echo "valgrind found errors or leaks (status $status)" >&2
  exit 1
fi

# The run must have done its work: the three new names in the table, every other byte as it was.
python3 - "$repo/tests/e2e" "$work" "$long_name" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from md2model import HEADER_SIZE, skin_field
work, long_name = sys.argv[2], sys.argv[3].encode()
before = open(work + "/original.md2", "rb").read()
after = open(work + "/model.md2", "rb").read()
table = skin_field(b"skins/a, b.pcx") + skin_field(b"skins/second.pcx") + long_name[:64]
expected = before[:HEADER_SIZE] + table + before[HEADER_SIZE + len(table):]
if after != expected:
    sys.exit("the model file does not hold the new names exactly")
EOF
echo "valgrind: no errors, no leaks; the names were written"
