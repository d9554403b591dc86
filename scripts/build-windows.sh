#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 (Debian's packages) and
# leaves orvale-install.exe, orvale-tavo.exe, westdisk.exe and airportdb.exe
# (built without SQLite: it reads the CSV files) in OUT_DIR,
# with their manual pages as text, a README for Windows users and the ZIP
# of all that (orvale-VERSION-windows-x64.zip).
# The build tree is build/windows; its tests run under Wine with
#   ctest --test-dir build/windows
#
# Usage: scripts/build-windows.sh OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

out_dir=${1:?usage: scripts/build-windows.sh OUT_DIR}
build_dir=build/windows

# What the cross build and its tests need, from Debian, only what is missing.
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev wine wine64 tmux groff-base)
scripts/install-deps.sh "${packages[@]}"

cmake --preset windows -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j "${ORVALE_JOBS:-$(nproc)}"

# The programs as a user gets them: the .exe files, the manual as text and
# the README in OUT_DIR, and the same as a ZIP beside them.
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
cmake --install "$build_dir" --prefix "$out_dir" --component programs >/dev/null
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
(cd "$build_dir" && cpack -G ZIP -B "$staging" >/dev/null)
mv "$staging"/*.zip "$out_dir/"
echo "Windows programs in $out_dir:" $(cd "$out_dir" && ls) >&2

# Wine's prefix, made now rather than by the first test (it takes a while).
cmake/wine-run.sh --version >/dev/null
