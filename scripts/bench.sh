#!/usr/bin/env bash
# Builds the benchmarks at -O2 (Release) in build/bench, runs them and prints
# one table: each figure, our value, the baseline's value measured in the
# same run, their ratio and the target. Usage: scripts/bench.sh
# (BENCH_REPETITIONS, default 3: each benchmark is run that many times and
# the medians are compared). The tavo figures use the real OurAirports index,
# built here with airportdb; without the database they are skipped.
# westdisk extract and a whole installation are measured as processes beside
# an LZHUF decoder program (BENCH_PROCESS_RUNS turns, default 21): the
# published LZHUF program when ORVALE_PUBLISHED_LZHUF names it (built outside
# this repository, called as "PROGRAM d IN OUT"), else plain_lzhuf, the
# baseline decoder as a program of its own, which the table says.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/bench
cmake --preset bench -B "$out" >/dev/null
cmake --build "$out" -j "$(nproc)" --target bench_decode bench_encode bench_install bench_tavo bench_memory \
  bench_processes plain_lzhuf westdisk airportdb

# The real index for tavo.
if database=$(scripts/fetch-airports.sh build/airports 2>/dev/null); then
  mkdir -p "$out/airports"
  "$out/tools/airportdb/airportdb" build "$database" "$out/airports" >/dev/null
  export ORVALE_AIRPORTS_DIR=$PWD/$out/airports
else
  echo "bench: no OurAirports database; the tavo page build is skipped" >&2
fi

# Files written by the benchmarks go to memory when it can be had, so that
# the disk's write-back does not blur the figures.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

results=$out/results
mkdir -p "$results"
repetitions=${BENCH_REPETITIONS:-3}
for program in bench_decode bench_encode bench_install bench_tavo bench_memory; do
  echo "bench: running $program" >&2
  "$out/tests/benchmarks/$program" --benchmark_repetitions="$repetitions" \
    --benchmark_out="$results/$program.json" --benchmark_out_format=json >"$results/$program.txt" 2>&1
done
rm -f "$results/bench_processes.json"
if [ -n "${ORVALE_PUBLISHED_LZHUF:-}" ] && [ -x "$ORVALE_PUBLISHED_LZHUF" ]; then
  decoder=$ORVALE_PUBLISHED_LZHUF yardstick=published
else
  echo "bench: ORVALE_PUBLISHED_LZHUF names no program; the whole processes are measured beside plain_lzhuf" >&2
  decoder=$out/tests/benchmarks/plain_lzhuf yardstick=plain
fi
echo "bench: running bench_processes" >&2
"$out/tests/benchmarks/bench_processes" "$decoder" "$out/tools/westdisk" "${BENCH_PROCESS_RUNS:-21}" \
  "$results/bench_processes.json" "$yardstick" >"$results/bench_processes.txt" 2>&1

if ! command -v python3 >/dev/null; then
  echo "bench: python3 is needed for the table; the results are in $results" >&2
  exit 1
fi
python3 - "$results" <<'PYTHON'
import json, os, sys

folder = sys.argv[1]
runs = {}
yardstick = "published"
for name in sorted(os.listdir(folder)):
    if not name.endswith(".json"):
        continue
    with open(os.path.join(folder, name)) as f:
        data = json.load(f)
    yardstick = data.get("yardstick", yardstick)
    for b in data["benchmarks"]:
        # The median of the repetitions, or the single run.
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        runs[b["run_name"].split("/min_time")[0].split("/iterations")[0].split("/manual_time")[0]] = b

def get(name, field):
    b = runs.get(name)
    if b is None or b.get("error_occurred"):
        return None
    return b.get(field)

def mb(name):
    v = get(name, "bytes_per_second")
    return None if v is None else v / 1e6

rows = []
def row(figure, ours, base, ratio, target, unit=""):
    def show(v):
        if v is None:
            return "-"
        if isinstance(v, str):
            return v
        if abs(v) >= 1000:
            return f"{v:,.0f}{unit}"
        return f"{v:.3f}{unit}" if abs(v) < 10 else f"{v:.1f}{unit}"
    rows.append((figure, show(ours), show(base), "-" if ratio is None else f"{ratio:.2f}x", target))

def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b

ours, base = get("Decode/InTurn", "unpack_member_mb_s"), get("Decode/InTurn", "baseline_mb_s")
row("Decoding, unpack_member to a file (MB/s)", ours, base, ratio(ours, base), ">= 60 MB/s (aim 90)")
core = get("Decode/InTurn", "decoder_mb_s")
row("Decoding, decoder into memory (MB/s)", core, base, ratio(core, base), "-")
whole, alone = get("Install/WholeVsAlone", "install_ms"), get("Install/WholeVsAlone", "members_alone_ms")
row("Whole installation vs its members decoded alone (ms)", whole, alone, ratio(whole, alone), "<= 1.2x")
program = get("Processes/DecoderProgram", "cpu_ms")
ours = get("Processes/WestdiskExtract", "cpu_ms")
row(f"westdisk extract vs the {yardstick} decoder (CPU ms)", ours, program, ratio(ours, program), "<= 0.35x (aim 0.30x)")
ours = get("Processes/Install", "cpu_ms")
row(f"Whole installation vs the {yardstick} decoder (CPU ms)", ours, program, ratio(ours, program), "<= 0.35x (aim 0.30x)")
ours, base = mb("Encode/Ours"), mb("Encode/Baseline")
row("Encoder (MB/s of input)", ours, base, ratio(ours, base), ">= 3x")
ours, base = get("Encode/Ours", "ratio"), get("Encode/Baseline", "ratio")
row("Compression, packed / input", ours, base, ratio(ours, base), "<= 1.00x (equal or better)")
build = get("Tavo/PageBuild", "page_build_us")
row("tavo page build after a key, mean (us)", build, None, None, "< 1000 us")
row("tavo page build, slowest of all keys (us)", get("Tavo/PageBuild", "page_build_max_us"), None, None, "< 1000 us")
per_key, whole_screen = get("Tavo/PageBuild", "terminal_bytes_per_key"), get("Tavo/PageBuild", "terminal_bytes_whole_screen")
row("Terminal bytes per key vs the screen drawn whole", per_key, whole_screen, ratio(per_key, whole_screen), "changed cells only")
large, small = get("Memory/Install", "large_peak_heap"), get("Memory/Install", "small_peak_heap")
row("Peak heap, install: 3.2 MB set vs 0.15 MB set (bytes)", large, small, ratio(large, small), "no growth (1.00x)")
large, small = get("Memory/Tavo", "large_peak_heap"), get("Memory/Tavo", "small_peak_heap")
row("Peak heap, tavo: 5.8 MB index vs 8 KB index (bytes)", large, small, ratio(large, small), "no growth (1.00x)")

headers = ("Figure", "Ours", "Baseline", "Ratio", "Target")
widths = [max(len(r[i]) for r in rows + [headers]) for i in range(5)]
line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
print(line(headers))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print(line(r))
print()
print("Baselines: the plain original decoder (bit by bit, linear swap search, getc and putc per byte)")
print("and a binary-tree longest-match encoder, built alike and run in the same process; for the")
print("installation, unpack_member of the same members from memory, alternating with it; for the terminal,")
print("the same screen drawn whole; for memory, the small set or index. Decoding and installation take")
print("turns with their baselines; those and the tavo figures are wall times, the encoder's CPU time;")
print("medians of the repetitions. The whole-process rows: CPU time (user + system) of westdisk extract and")
print(f"of a whole installation as processes of their own, against the {yardstick} LZHUF decoder as a program on")
print("the same 3.1 MB (one stream; for the installation the same bytes in the product's 24 members), in turn.")
if yardstick == "plain":
    print("The plain decoder stands in for the published LZHUF program (ORVALE_PUBLISHED_LZHUF unset): it is the")
    print("baseline above as a program of its own, a little quicker than the published one.")
PYTHON
