#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, the Windows build
# under Wine, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (built with clang), the terminal and host-file
# tests under ThreadSanitizer, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The OurAirports database for the airport data tests, which skip without it.
ORVALE_AIRPORTS_DB=$(scripts/fetch-airports.sh build/airports) || ORVALE_AIRPORTS_DB=
export ORVALE_AIRPORTS_DB

jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE wine

# The Windows build (mingw-w64): its tests under Wine, then the Windows
# programs under Wine in a real terminal (tmux), driven from the build above.
scripts/build-windows.sh build/windows/programs
ctest --test-dir build/windows --output-on-failure -j "$jobs"
ORVALE_WINDOWS_BUILD=$PWD/build/windows ctest --test-dir build/release --output-on-failure -j "$jobs" -L wine

# With clang: its UndefinedBehaviorSanitizer also catches float-to-integer
# conversions out of range, which GCC's leaves out.
cmake --preset sanitize >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -LE "no_sanitize|wine"

# The redraw thread and the signal handlers under ThreadSanitizer: the
# terminal and host-file tests.
scripts/tsan.sh

# Every fuzz target for a short, bounded time (clang, libFuzzer).
scripts/fuzz.sh 15
