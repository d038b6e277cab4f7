#!/usr/bin/env bash
# Cross-builds GoogleTest for the Windows build from the sources Debian's libgtest-dev installs
# (/usr/src/googletest), with the project's MinGW-w64 toolchain, into build-windows-deps/gtest.
# Does nothing when that prefix holds a finished build already.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
source_dir="${GTEST_SOURCE_DIR:-/usr/src/googletest}"
deps="$repo/build-windows-deps"
prefix="$deps/gtest"
if [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    exit 0
fi
if [ ! -f "$source_dir/CMakeLists.txt" ]; then
    echo "build-gtest-windows: no GoogleTest sources in $source_dir (install libgtest-dev)" >&2
    exit 1
fi
work="$deps/gtest-build"
rm -rf "$work"
cmake -S "$source_dir" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=OFF \
    -DINSTALL_GTEST=ON \
    -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$work" -j2
cmake --install "$work" >/dev/null
rm -rf "$work"
