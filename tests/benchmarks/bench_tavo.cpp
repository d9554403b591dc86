// tavo: the page build after a key (open the index, read its table, read a
// window of records, draw the dialog and nine lines, show the page) on the
// real OurAirports index, timed from taking a key to the next wait for one
// in a whole tavo_main run with the scripted front-end; and the bytes that
// the terminal front-end's renderer sends for each new screen, against
// those of drawing it whole. The index folder comes from
// ORVALE_AIRPORTS_DIR (airportdb build ... OUT); without it the benchmark
// is skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "tests/benchmarks/tavo_session.h"

namespace {

double mean(const std::vector<double>& values) {
  return values.empty()
             ? 0
             : std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

void BM_TavoPageBuild(benchmark::State& state) {
  const char* folder = std::getenv("ORVALE_AIRPORTS_DIR");
  if (folder == nullptr || !std::filesystem::exists(std::filesystem::path(folder) / "USA.LUP")) {
    state.SkipWithError("ORVALE_AIRPORTS_DIR names no folder with USA.LUP (airportdb build ... OUT)");
    return;
  }
  const bench::TavoKeys keys = bench::typical_keys();
  std::vector<double> rebuild_micros, other_micros;
  bench::TavoSession session;
  for (auto _ : state) {
    session = bench::run_tavo(folder, keys);
    double total = 0;
    size_t count = 0;
    for (size_t k = 0; k < session.key_micros.size() && k < keys.rebuilds.size(); ++k) {
      (keys.rebuilds[k] ? rebuild_micros : other_micros).push_back(session.key_micros[k]);
      if (keys.rebuilds[k]) {
        total += session.key_micros[k];
        ++count;
      }
    }
    state.SetIterationTime(count == 0 ? 0 : total / static_cast<double>(count) / 1e6);
  }
  // The last key quits: no wait follows it.
  if (session.key_micros.size() + 1 != keys.rebuilds.size() || session.status != 0) {
    state.SkipWithError(("tavo took " + std::to_string(session.key_micros.size()) + " keys, not " +
                         std::to_string(keys.rebuilds.size() - 1) + " and a Quit")
                            .c_str());
    return;
  }
  std::sort(rebuild_micros.begin(), rebuild_micros.end());
  state.counters["page_build_us"] = mean(rebuild_micros);
  state.counters["page_build_p99_us"] = rebuild_micros[rebuild_micros.size() * 99 / 100];
  state.counters["page_build_max_us"] = rebuild_micros.back();
  state.counters["other_key_us"] = mean(other_micros);
  const double key_bytes = std::accumulate(session.terminal_bytes.begin(), session.terminal_bytes.end(), 0.0);
  state.counters["terminal_bytes_per_key"] = key_bytes / static_cast<double>(session.terminal_bytes.size());
  state.counters["terminal_bytes_whole_screen"] = static_cast<double>(session.full_screen_bytes);
  state.counters["terminal_bytes_first_screen"] = static_cast<double>(session.first_screen_bytes);
}

}  // namespace

BENCHMARK(BM_TavoPageBuild)
    ->Name("Tavo/PageBuild")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30);

BENCHMARK_MAIN();
