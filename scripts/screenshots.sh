#!/usr/bin/env bash
# Makes the README's pictures in docs/: lays out the demo's stand-in PC
# (scripts/demo.sh --prepare-only), then runs install and the installed tavo
# in-process with scripted keys and draws their screens with a console font.
#
# Usage: scripts/screenshots.sh [--build-dir DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
if [ "${1:-}" = --build-dir ]; then
  build_dir=${2:?--build-dir needs a folder}
fi
sandbox=build/screenshots

scripts/demo.sh --prepare-only --build-dir "$build_dir" --sandbox "$sandbox"
cmake --build "$build_dir" --target screenshot
shot=$build_dir/tools/screenshot/screenshot
mkdir -p docs

drives=(--drive "A=$sandbox/disks" --drive "C=$sandbox/c" --drive "Z=$sandbox/z")

# install: Enter on both fields and on Accept, then Enter at each disk
# prompt. {Wait N} keeps each disk's key from the polls while unpacking, so
# that it reaches the prompt.
disk_key='{Wait 1000000}{Enter}'
"$shot" "${drives[@]}" --start "$sandbox/disks" \
  --keys "{Enter}{Enter}{Enter}{Enter}$disk_key$disk_key" \
  --shot 0=docs/install-dialog.png \
  --shot 4=docs/install-disk-prompt.png \
  --last-poll 4=docs/install-progress.png \
  install

# tavo in the installed APD folder: type "denver", Down to Denver
# International, Enter for its information, a key, Right Right Enter to quit.
"$shot" "${drives[@]}" --start "$sandbox/c/APD" \
  --keys 'denver{Down}{Enter} {Right}{Right}{Enter}' \
  --shot 7=docs/tavo-lookup.png \
  --shot 8=docs/tavo-info.png \
  tavo
