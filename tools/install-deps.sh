#!/usr/bin/env bash
# Installs the Debian packages that are missing for a job (apt-get; needs root):
#   build  what the programs need to build: CMake, Ninja, g++, the CLI11 and nlohmann-json headers,
#          zlib
#   test   and what the tests need: GoogleTest, python3 with pexpect, tmux, strace, valgrind,
#          the real models of libirrlicht-doc and assimp-testmodels, assimp's tools
#   ci     and the rest of CI: clang and its fuzzing runtime, clang-tidy, the MinGW-w64
#          cross-compiler with its zlib, and Wine, the packaging tools, the benchmark's /usr/bin/time
# Packages already installed are left alone; nothing is asked for when none is missing.
set -euo pipefail
job=${1:-build}
packages=(cmake ninja-build g++ libcli11-dev nlohmann-json3-dev zlib1g-dev)
case $job in
  build) ;;
  test|ci)
    packages+=(libgtest-dev python3 python3-pexpect tmux strace valgrind e2fsprogs
               libirrlicht-doc assimp-testmodels assimp-utils)
    if [ "$job" = ci ]; then
      packages+=(clang clang-tidy libclang-rt-14-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
                 dpkg-dev lintian groff-base man-db time)
    fi ;;
  *) echo "usage: $0 [build|test|ci]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run this as root, or apt-get install them)" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
