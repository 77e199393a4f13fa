#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in the
# normal build and in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Objects compiled before (another clone, an earlier run) come from the compiler cache.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# The sanitizer build's programs carry the leak check's suppressions and the
# unwinder their names need (scripts/lsan_defaults.cpp.in).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cache[@]}" >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOVARIUM_SANITIZE=ON "${cache[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")
