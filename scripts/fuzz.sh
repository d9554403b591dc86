#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs them all
# at once, each for the given number of seconds over its seed corpus:
#
#     scripts/fuzz.sh [SECONDS [TARGET...]]      (default 20 seconds, all targets)
#
# Inputs that find new paths are kept in build/fuzz/corpus/<target> (the
# seeds in tests/fuzz/corpus stay as they are); an input that crashes or
# fails a check is left in build/fuzz/artifacts/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_unpack_member fuzz_lzhuf_differential fuzz_disk_set fuzz_list_pages fuzz_record_reader fuzz_fs5_ini
           fuzz_key_decoder fuzz_westdisk_check fuzz_airportdb_csv fuzz_airportdb_sqlite)
fi

cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target "${targets[@]}"

# Inputs longer than libFuzzer's default where the format needs room: a few
# disks, or more than one 512-record window of the index.
max_len() {
  case $1 in
    fuzz_disk_set | fuzz_westdisk_check | fuzz_airportdb_csv) echo 16384 ;;
    fuzz_airportdb_sqlite) echo 8192 ;;
    fuzz_list_pages) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

mkdir -p build/fuzz/logs build/fuzz/artifacts
pids=()
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target"
  options=(-max_total_time="$seconds" -timeout=20 -max_len="$(max_len "$target")"
           -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-")
  [ -f "tests/fuzz/dict/$target.dict" ] && options+=(-dict="tests/fuzz/dict/$target.dict")
  "build/fuzz/tests/fuzz/$target" "${options[@]}" "build/fuzz/corpus/$target" \
    "tests/fuzz/corpus/$target" >"build/fuzz/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/logs/$target.log")
    echo "$target: ${runs:-?} runs in ${seconds} s, nothing found"
  else
    failed=1
    echo "$target: FAILED (log: build/fuzz/logs/$target.log)"
    grep -E 'fuzz check failed|ERROR:|SUMMARY:|Test unit written' "build/fuzz/logs/$target.log" | head -5
  fi
done
exit $failed
