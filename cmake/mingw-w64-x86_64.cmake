# Cross-build for 64-bit Windows with the MinGW-w64 compilers (posix thread model, which the
# test framework's std::mutex needs). Everything links statically, so pathmend.exe is a single
# file with no DLL beside it. Programs built here run under Wine through tools/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PATHMEND_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PATHMEND_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PATHMEND_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PATHMEND_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PATHMEND_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# BOTH, so that a package built into a prefix of our own (GoogleTest) is found too.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)

# CLI11 and nlohmann-json are header only: the build machine's copies serve the target too. Only
# those two directories are taken from here (see the top-level CMakeLists.txt).
set(PATHMEND_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the build machine's CLI11 and nlohmann-json headers are")
