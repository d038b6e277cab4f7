#!/usr/bin/env bash
# Benchmark: builds the release binary, then measures runs of 1,000, 100,000 and 1,000,000 skins
# against `cat` of the same files (back to back and after a pause), peak memory, a 2-skin run
# against /bin/true in a 9-entry and a 2,000-entry directory, a batch over 1,000 copies of real
# models against the same batch over /bin/true and cat, instructions per skin under cachegrind and
# system calls per skin, the CPU time of a 256 KiB and a 1 MiB line pasted at the prompt in a
# pseudo-terminal, and prints each figure next to its target; without --quick, also the floors
# of the 1,000,000-skin run here (its input read, its table written back and synced with fdatasync).
# Then pathmend-batch (bench/batch_bench.py) on 1,000 real-model copies in 10 directories: list
# against cat, check against list, rewrite against the shell loop of pathmend runs, peak memory.
# Then pathmend-batch over generated trees of 10,000 small models (and 100,000 without --quick),
# flat and deep, each figure against the floor program bench/batch_floor.cpp, built here with
# the system's C++ compiler (bench/tree_bench.py says what is measured).
# Then list and check over a pak of 1,000 real-model copies against the same loose tree
# (bench/archive_bench.py; target: at most 1.2 x).
# Takes about three minutes plus the trees' part; --quick takes about one plus theirs.
# --trees-only runs only the trees' part.
#
# Needs bash, python3, cmake with ninja, /usr/bin/time (package "time"), strace, valgrind
# and the real models of the Debian packages libirrlicht-doc and assimp-testmodels.
# Environment:
#   PATHMEND_BENCH_BUILD_DIR  build directory to use instead of the "release" preset's
#                             build-release/ (configured as a Release build if it is new)
#   PATHMEND_BENCH_DIR        where the generated files go (default: a new temporary directory,
#                             removed afterwards)
# Other arguments are passed to bench/bench.py (--quick, --reps N, --startup-reps N, --batch-reps N,
# --pause-rounds N, --lf, --windows-only).
# When wine and the MinGW-w64 compiler are installed, the Windows build (windows-release preset)
# is also measured under Wine on 100,000 skins against the Linux build.
set -euo pipefail
trees_only=0
quick=()
arguments=()
for argument in "$@"; do
  case "$argument" in
    --trees-only) trees_only=1 ;;
    --quick) quick=(--quick); arguments+=("$argument") ;;
    *) arguments+=("$argument") ;;
  esac
done
root="$(cd "$(dirname "$0")/.." && pwd)"

missing=()
[ -x /usr/bin/time ] || missing+=("/usr/bin/time (apt-get install time)")
command -v strace >/dev/null || missing+=("strace (apt-get install strace)")
command -v valgrind >/dev/null || missing+=("valgrind (apt-get install valgrind)")
command -v python3 >/dev/null || missing+=("python3")
for package in libirrlicht-doc assimp-testmodels; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("the real models of $package (apt-get install $package)")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'missing: %s\n' "${missing[@]}" >&2
  exit 1
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
build_dir="${PATHMEND_BENCH_BUILD_DIR:-}"
if [ -z "$build_dir" ]; then
  build_dir="$root/build-release"
  if ! (cd "$root" && cmake --preset release && cmake --build --preset release) >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
else
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    if ! cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPATHMEND_TESTS=OFF >"$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
  fi
  if ! cmake --build "$build_dir" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
fi
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")"
if [ "$build_type" != "Release" ]; then
  echo "warning: $build_dir is a '${build_type:-unnamed}' build, not Release" >&2
fi

work="${PATHMEND_BENCH_DIR:-}"
if [ -z "$work" ]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/pathmend-bench.XXXXXX")"
  trap 'rm -f "$log"; rm -rf "$work"' EXIT
else
  mkdir -p "$work"
fi
# Rewrites that keep their undo journal in the default place keep it in the scratch directory,
# not among the user's own journals.
export XDG_STATE_HOME="$work/state"

# The Windows build (the windows-release preset) is measured under Wine too when both Wine and
# the MinGW-w64 compiler are there.
windows_args=()
if [ "$trees_only" = 0 ] && command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  if ! (cd "$root" && cmake --preset windows-release && cmake --build --preset windows-release) >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  # The set-up starts a Wine server, which may already be running (and then says so by its
  # status): it runs without the checks of this script.
  set +e
  # shellcheck source=../tools/wine-env.sh
  . "$root/tools/wine-env.sh"
  set -e
  windows_args=(--windows-binary "$root/build-windows-release/pathmend.exe")
  echo "windows  $root/build-windows-release/pathmend.exe (under $(wine --version))"
fi

echo "build    $build_dir ($build_type)"
if [ "$trees_only" = 0 ]; then
  python3 "$root/bench/bench.py" --binary "$build_dir/pathmend" --workdir "$work" "${windows_args[@]}" "${arguments[@]}"
fi

# The floor: optimised and statically linked like the release build, where the system can.
floor="$work/batch_floor"
if ! "${CXX:-c++}" -std=c++20 -O2 -static -o "$floor" "$root/bench/batch_floor.cpp" 2>"$log" \
    && ! "${CXX:-c++}" -std=c++20 -O2 -o "$floor" "$root/bench/batch_floor.cpp" 2>"$log"; then
  cat "$log" >&2
  exit 1
fi
python3 "$root/bench/tree_bench.py" --batch "$build_dir/pathmend-batch" --floor "$floor" --workdir "$work/trees" "${quick[@]}"

# Archives: list and check over a pak of 1,000 real-model copies against the same loose tree.
archive_status=0
if [ "$trees_only" = 0 ] && [ -x "$build_dir/pathmend-batch" ]; then
  echo "-- pathmend-batch through a pak (bench/archive_bench.py)"
  # A missed target is its status 1: kept for the end, so that the Windows figure is still measured.
  python3 "$root/bench/archive_bench.py" --batch "$build_dir/pathmend-batch" --workdir "$work/archives" \
    --reps "$([ ${#quick[@]} -gt 0 ] && echo 3 || echo 11)" || archive_status=$?
fi

# The Windows rewrite, on its own: 1,000 models rewritten under Wine against the Linux build, with
# and without the undo journal, and the same rewrite by the floor program
# bench/windows_rewrite_floor.cpp under Wine.
if [ "$trees_only" = 0 ] && [ ${#windows_args[@]} -gt 0 ] && [ -x "$build_dir/pathmend-batch" ]; then
  echo "-- Windows: pathmend-batch rewrite under Wine"
  # The floor of the same rewrite under Wine, built like the Windows release: optimised, static.
  windows_floor="$work/windows_rewrite_floor.exe"
  if ! x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -o "$windows_floor" \
      "$root/bench/windows_rewrite_floor.cpp" 2>"$log"; then
    cat "$log" >&2
    exit 1
  fi
  python3 "$root/bench/windows_rewrite.py" --linux "$build_dir/pathmend-batch" \
    --windows "$root/build-windows-release/pathmend-batch.exe" --floor "$windows_floor" --workdir "$work"
fi
exit "$archive_status"
