#!/usr/bin/env bash
# Builds the Debian package of the programs: a Release build without tests
# in build/package, then CPack's DEB generator. Prints the package's path.
#
# Usage: scripts/package.sh [--build-dir DIR]
# Install it with   sudo apt install ./build/package/orvale_*.deb
# and remove it with sudo apt remove orvale
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/package
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

for tool in cmake ninja dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "package: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

# Programs linked stripped (-s), as Debian ships them.
cmake --preset package -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" >&2
(cd "$build_dir" && cpack -G DEB >&2)
ls "$build_dir"/orvale_*.deb
