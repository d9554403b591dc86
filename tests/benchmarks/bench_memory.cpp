// Heap use against the size of the files: the most heap in use during a
// whole installation of a small and of a large disk set, and during a tavo
// session over a small and a large index. What grows with the files would
// show as a difference; the programs' own allocations (the installer's two
// buffers and member table, tavo's 29,696-byte record window per page
// build, the machine's file buffers) are the same for both sizes. Counted
// by the replaced malloc of heap_counter.cpp, so the C library's own
// allocations count too.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tests/benchmarks/bench_support.h"
#include "tests/benchmarks/install_set.h"
#include "tests/benchmarks/tavo_session.h"

namespace {

// The most bytes in use during body, above what was in use before it.
template <class Body>
double peak_during(Body&& body) {
  const size_t before = bench::heap_counters().in_use;
  bench::reset_heap_peak();
  body();
  return static_cast<double>(bench::heap_counters().peak - before);
}

void BM_MemoryInstall(benchmark::State& state) {
  const bench::InstallSet small = bench::make_install_set(300'000, 1'200'000);
  const bench::InstallSet large = bench::make_install_set(6'600'000, 1'200'000);
  bench::InstallBox small_box(small);
  bench::InstallBox large_box(large);
  double small_peak = 0, large_peak = 0;
  // Once each before measuring: first runs set up what lasts (the C
  // library's locale and stream state, the screen).
  small_box.run();
  large_box.run();
  for (auto _ : state) {
    small_peak = peak_during([&] { small_box.run(); });
    large_peak = peak_during([&] { large_box.run(); });
  }
  state.counters["small_set_bytes"] = static_cast<double>(small.packed_bytes);
  state.counters["large_set_bytes"] = static_cast<double>(large.packed_bytes);
  state.counters["small_peak_heap"] = small_peak;
  state.counters["large_peak_heap"] = large_peak;
  state.counters["growth"] = large_peak - small_peak;
}

void BM_MemoryTavo(benchmark::State& state) {
  bench::TempFolder folder("orvale-bench-memory");
  bench::write_made_up_airports(folder.path() / "small", 50);
  bench::write_made_up_airports(folder.path() / "large", 100'000);
  const bench::TavoKeys keys = bench::typical_keys();
  double small_peak = 0, large_peak = 0;
  bench::run_tavo(folder.path() / "small", keys);
  bench::run_tavo(folder.path() / "large", keys);
  for (auto _ : state) {
    small_peak = peak_during([&] { bench::run_tavo(folder.path() / "small", keys); });
    large_peak = peak_during([&] { bench::run_tavo(folder.path() / "large", keys); });
  }
  state.counters["small_index_bytes"] =
      static_cast<double>(std::filesystem::file_size(folder.path() / "small" / "USA.LUP"));
  state.counters["large_index_bytes"] =
      static_cast<double>(std::filesystem::file_size(folder.path() / "large" / "USA.LUP"));
  state.counters["small_peak_heap"] = small_peak;
  state.counters["large_peak_heap"] = large_peak;
  state.counters["growth"] = large_peak - small_peak;
}

}  // namespace

BENCHMARK(BM_MemoryInstall)->Name("Memory/Install")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryTavo)->Name("Memory/Tavo")->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
