#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), replays each target's seed corpus, then fuzzes each target for a
# bounded time. Any crash, sanitizer report, failed invariant, leak or timeout fails the script;
# the input that caused it is kept in fuzz/findings/ (reproduce with: <target binary> <file>).
#
# PATHMEND_FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${PATHMEND_FUZZ_SECONDS:-60}"
findings=fuzz/findings
binaries=build-fuzz/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Longest input per target: room for a model with a long answer stream, and for an answer line
# past the 4096-byte field limit; a thousand key bytes make lines of up to 8000 bytes (Tab), and
# the redraw of every key costs time linear in the line.
max_len_for() {
  case "$1" in
    edit_skins_fuzzer) echo 16384 ;;
    answer_field_fuzzer) echo 12288 ;;
    key_editor_fuzzer) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

mkdir -p "$findings"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

for source in fuzz/*_fuzzer.cpp; do
  target="$(basename "$source" .cpp)"
  binary="$binaries/$target"
  seeds="fuzz/corpus/$target"
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
    echo "$target has no seed corpus in $seeds" >&2
    exit 1
  fi

  echo "-- $target: replaying $(find "$seeds" -type f | wc -l) seeds"
  find "$seeds" -type f -print0 | xargs -0 "$binary" -artifact_prefix="$findings/$target-" \
    >"$scratch/$target.replay.log" 2>&1 || {
    tail -n 40 "$scratch/$target.replay.log" >&2
    echo "$target failed on its seed corpus" >&2
    exit 1
  }

  echo "-- $target: fuzzing for ${seconds}s"
  mkdir -p "$scratch/$target"
  "$binary" "$scratch/$target" "$seeds" \
    -max_total_time="$seconds" -max_len="$(max_len_for "$target")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$target-" \
    >"$scratch/$target.log" 2>&1 || {
    tail -n 60 "$scratch/$target.log" >&2
    echo "$target found a failure; the input is in $findings/" >&2
    exit 1
  }
  grep -E '^#[0-9]+[[:space:]]+DONE' "$scratch/$target.log" || true
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$scratch/$target.log" || true
done
echo "-- fuzzing found nothing"
