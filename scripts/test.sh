#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, the web pages in
# Chromium, the Windows build under Wine, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (built with clang), the
# terminal and host-file tests under ThreadSanitizer, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The OurAirports database for the airport data tests, which skip without it.
ORVALE_AIRPORTS_DB=$(scripts/fetch-airports.sh build/airports) || ORVALE_AIRPORTS_DB=
export ORVALE_AIRPORTS_DB

jobs=$(nproc)
# Every ctest run leaves its results in build/test-results (run_ctest NAME
# ARG...); the last lines, also after a failure, sum them up.
results=$PWD/build/test-results
rm -rf "$results" && mkdir -p "$results"
trap 'scripts/test-summary.sh "$results"/*.xml' EXIT
run_ctest() { local name=$1; shift; ctest --output-junit "$results/$name.xml" "$@"; }

cmake --preset release >/dev/null
cmake --build build/release -j "$jobs"
run_ctest release --test-dir build/release --output-on-failure -j "$jobs" -LE wine

# The benchmark programs are built (not run: scripts/bench.sh does that), so
# that they keep compiling with the code they measure.
cmake --preset bench >/dev/null
cmake --build build/bench -j "$jobs"

# The web pages in headless Chromium (skipped, saying why, without
# emscripten, Chromium or puppeteer-core); compared with the build above.
ORVALE_JUNIT=$results/web.xml scripts/test-web.sh

# The Windows build (mingw-w64): its tests under Wine, then the Windows
# programs under Wine in a real terminal (tmux), driven from the build above.
scripts/build-windows.sh build/windows/programs
run_ctest windows --test-dir build/windows --output-on-failure -j "$jobs"
ORVALE_WINDOWS_BUILD=$PWD/build/windows run_ctest wine --test-dir build/release --output-on-failure -j "$jobs" -L wine

# With clang: its UndefinedBehaviorSanitizer also catches float-to-integer
# conversions out of range, which GCC's leaves out.
cmake --preset sanitize >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest sanitize --test-dir build/sanitize --output-on-failure -j "$jobs" -LE "no_sanitize|wine"

# The redraw thread and the signal handlers under ThreadSanitizer: the
# terminal and host-file tests.
scripts/tsan.sh --output-junit "$results/tsan.xml"

# Every fuzz target for a short, bounded time (clang, libFuzzer).
scripts/fuzz.sh 15
