#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need,
# only those that are missing.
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

  dosbox                                           # running the follow-on DOS program
)
if [ "${ORVALE_DEPS_MINIMAL:-}" = 1 ]; then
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
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
