#!/usr/bin/env bash
# Builds the Debian package of the programs: a Release build without tests
# in build/package, then CPack's DEB generator. Prints the package's path.
#
# Usage: scripts/package.sh [--build-dir DIR]
# Install it with   sudo apt install ./build/package/orvale_*.deb
# and remove it with sudo apt remove orvale
# The maintainer is DEBFULLNAME <DEBEMAIL>, as for Debian's own tools;
# SOURCE_DATE_EPOCH (default: the last commit's time) dates every file;
# ORVALE_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/package
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

for tool in cmake ninja dpkg-buildflags dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "package: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

# One commit gives one package, byte for byte: every date in it (file
# times, the man pages' and the changelog's) is the last commit's, unless
# SOURCE_DATE_EPOCH says otherwise, as in Debian's reproducible builds.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || {
    echo "package: not a git checkout; set SOURCE_DATE_EPOCH" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
if [ -z "${DEBEMAIL:-}${EMAIL:-}" ]; then
  echo "package: DEBEMAIL is not set: the maintainer's address is this account's on this machine" >&2
fi

# Debian's compiler and linker flags, with every hardening feature (fortify,
# stack protector, relro, now; file paths of this tree left out of the
# programs); the programs linked stripped (-s), as Debian ships them.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake --preset package -B "$build_dir" \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS) -s" >/dev/null
cmake --build "$build_dir" -j "${ORVALE_JOBS:-$(nproc)}" >&2
(cd "$build_dir" && cpack -G DEB >&2)
ls "$build_dir"/orvale_*.deb
