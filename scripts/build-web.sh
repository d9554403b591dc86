#!/usr/bin/env bash
# Builds the web pages of tavo and the installer: both programs compiled
# by emscripten (build/web), with the page's font made from the console
# fonts and the data of the demo (scripts/demo.sh --prepare-only: airport
# files made by airportdb, the sample disk set and the stand-in FS5). OUT_DIR
# gets a static site that any web server can serve as it is:
#   index.html, tavo.html, install.html, orvale.js, orvale.css
#   tavo.js/.wasm, install.js/.wasm   the programs
#   cp437-8x16.bin                    the PC font, 256 glyphs of 8 x 16
#   data/tavo/, data/install/         the files each page starts with,
#   data/tavo.json, data/install.json listed
#
# Usage: scripts/build-web.sh OUT_DIR   (scripts/serve-web.sh serves it)
# ORVALE_JOBS sets the web build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:?usage: scripts/build-web.sh OUT_DIR}
host_build=build/release
web_build=build/web
sandbox=build/web-sandbox

say() { printf '\n== %s\n' "$*" >&2; }

say "Debian packages"
scripts/install-deps.sh --web

# The host programs, the airport files and the sample PC, as the demo has them.
scripts/demo.sh --prepare-only --build-dir "$host_build" --sandbox "$sandbox"
cmake --build "$host_build" --target cp437-glyphs

say "tavo and the installer for the web, in $web_build"
# Debian's emscripten needs Debian's Node modules (acorn) to optimise,
# whichever Node runs it.
export NODE_PATH=/usr/share/nodejs
if [ ! -f "$web_build/CMakeCache.txt" ]; then
  emcmake cmake -S . -B "$web_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$web_build" -j "${ORVALE_JOBS:-$(nproc)}" --target tavo install_program

say "The site in $out"
mkdir -p "$out"
rm -rf "$out/data"
cp web/index.html web/tavo.html web/install.html web/orvale.js web/orvale.css "$out/"
cp "$web_build"/reference/tavo.{js,wasm} "$web_build"/installer/install.{js,wasm} "$out/"
"$host_build/tools/screenshot/cp437-glyphs" "$out/cp437-8x16.bin"

# Copies files under data/NAME/ and lists them with the folder the program
# starts in: data_set NAME CWD DRIVE_PATH=SOURCE...
data_set() {
  local name=$1 cwd=$2 list='' entry
  shift 2
  for entry in "$@"; do
    mkdir -p "$(dirname "$out/data/$name/${entry%%=*}")"
    cp "${entry#*=}" "$out/data/$name/${entry%%=*}"
    list+="${list:+, }\"${entry%%=*}\""
  done
  printf '{"cwd": "%s", "files": [%s]}\n' "$cwd" "$list" >"$out/data/$name.json"
}

apd=$sandbox/source/apd
data_set tavo /C/APD C/APD/USA.LUP="$apd/USA.LUP" C/APD/EAST.APD="$apd/EAST.APD" C/APD/WEST.APD="$apd/WEST.APD"

# The sample disk as the demo lays it out, but tavo.exe, the host's tavo
# there, is a stand-in: the browser runs only tavo.html.
disk=()
for f in "$sandbox"/disks/*; do
  [ "$(basename "$f")" = tavo.exe ] && continue
  disk+=("A/$(basename "$f")=$f")
done
standin=$(mktemp)
trap 'rm -f "$standin"' EXIT
echo "Stand-in for tavo.exe, made by scripts/build-web.sh: in the browser tavo is tavo.html." >"$standin"
data_set install /A "${disk[@]}" A/tavo.exe="$standin" \
  C/FLTSIM5/fs5.exe="$sandbox/c/FLTSIM5/fs5.exe" C/FLTSIM5/FS5.INI="$sandbox/c/FLTSIM5/FS5.INI"

ls -l "$out" >&2
