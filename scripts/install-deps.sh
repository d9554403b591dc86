#!/usr/bin/env bash
# Installs the Debian packages that building, testing, packaging and the
# demo need, only those that are missing, through sudo unless run as root;
# apt's own progress is shown.
#
# Given package names (scripts/install-deps.sh PACKAGE...), it installs
# those instead, as scripts/build-windows.sh does for the Windows build.
#
# --web installs what the web build needs (scripts/build-web.sh: emscripten,
# and Node.js, whose npm also brings its browser tests' puppeteer-core);
# --browser the browser those tests drive (Chromium). Neither is in the
# default list.
#
# ORVALE_DEPS_MINIMAL=1 installs only what building and the unit, program
# and terminal tests need (no clang and fuzzing, benchmarks, Node.js and the
# airport database, console fonts, DOSBox, man, dpkg-dev, lintian or
# bash-completion): the tests that need the rest skip.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev   # compilers, fuzzing runtime
  libncurses-dev                                   # the terminal front-end
  googletest libgtest-dev libgmock-dev             # tests
  nlohmann-json3-dev                               # tests read the tools' JSON back
  libbenchmark-dev                                 # benchmarks
  tmux                                             # terminal tests
  sqlite3 libsqlite3-dev                           # airport data builder
  nodejs npm                                       # fetching the airport database
  libpng-dev                                       # the screenshot tool
  console-setup-linux                              # console fonts for the README's pictures
  man-db groff-base                                # checking the man pages
  dpkg-dev file                                    # the Debian package (dpkg-shlibdeps)
  lintian                                          # checking the Debian package
  bash-completion                                  # trying the tools' bash completion

  dosbox                                           # running the follow-on DOS program
)
if [ "${1:-}" = --web ]; then
  packages=(emscripten nodejs npm)
elif [ "${1:-}" = --browser ]; then
  packages=(chromium)
elif [ $# -gt 0 ]; then
  packages=("$@")
elif [ "${ORVALE_DEPS_MINIMAL:-}" = 1 ]; then
  packages=(cmake ninja-build g++ libncurses-dev googletest libgtest-dev libgmock-dev nlohmann-json3-dev tmux libsqlite3-dev libpng-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 && continue
  # Node.js packages of other origins bring their own npm.
  [ "$p" = npm ] && command -v npm >/dev/null && continue
  missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
