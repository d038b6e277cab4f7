#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over every source file of the program (and,
# through them, its headers) and fails on any warning. It uses the compile commands of the default
# build (build/, configured here when needed); PATHMEND_TIDY_BUILD_DIR names another build
# directory.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${PATHMEND_TIDY_BUILD_DIR:-build}"
tidy="$(command -v clang-tidy || command -v clang-tidy-14 || true)"
if [ -z "$tidy" ]; then
  echo "clang-tidy is not installed" >&2
  exit 1
fi

# Configure every time: it is quick, and it picks up source files added since the last build.
if [ "$build" = build ]; then
  cmake --preset default >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi

mapfile -t sources < <(find src -name '*.cpp' ! -name '*_win32.cpp' | sort)
echo "clang-tidy: ${#sources[@]} files"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

status=0
printf '%s\0' "${sources[@]}" \
  | xargs -0 -n 1 -P "$(nproc)" "$tidy" -p "$build" --quiet --warnings-as-errors='*' >"$log" 2>&1 || status=$?

# A configuration that does not parse makes clang-tidy fall back to its defaults silently; treat
# that, and every diagnostic, as a failure.
if [ "$status" -ne 0 ] || grep -qE 'warning:|error:|Error parsing' "$log"; then
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" >&2 || true
  echo "clang-tidy found problems" >&2
  exit 1
fi
echo "clang-tidy: clean"
