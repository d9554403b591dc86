// A whole installation against decoding its members alone, in the same
// process: install_main with the scripted front-end over a disk set of the
// mixed corpus on several disks (disk prompts, progress window and bar,
// keyboard polls, files placed in two folders, FS5.INI), and unpack_member
// of the same members from memory through a source that buffers as the
// disk set reader does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "installer/unpack.h"
#include "platform/machine.h"
#include "tests/benchmarks/install_set.h"
#include "tests/support/buffered_source.h"

using namespace installer;

namespace {

constexpr size_t kInstallRawBytes = 6'600'000;
constexpr uint32_t kDiskBytes = 1'200'000;

const bench::InstallSet& install_set() {
  static const bench::InstallSet set = bench::make_install_set(kInstallRawBytes, kDiskBytes);
  return set;
}

void report(benchmark::State& state) {
  const bench::InstallSet& set = install_set();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.raw_bytes));
  state.counters["set_bytes"] = static_cast<double>(set.packed_bytes);
  state.counters["disks"] = static_cast<double>(set.image.disks.size());
}

// One round: the whole installation, then its members decoded alone, each
// timed; alternating them keeps the machine's ups and downs out of the
// ratio. The iteration time is the installation's.
void BM_InstallWholeVsAlone(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  bench::InstallBox box(install_set());
  testing_support::Sandbox alone_box;
  double install_seconds = 0, alone_seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    box.run();
    const auto between = Clock::now();
    alone_box.boot("");
    for (const bench::PackedFile& m : install_set().members) {
      BufferedSource buffered(m.member);
      const PackedSource source = [&buffered](uint8_t* dest, uint16_t n) { return buffered(dest, n); };
      if (unpack_member(source, buffered.held()) != 0) state.SkipWithError("unpack_member failed");
    }
    const auto end = Clock::now();
    const double install = std::chrono::duration<double>(between - start).count();
    install_seconds += install;
    alone_seconds += std::chrono::duration<double>(end - between).count();
    state.SetIterationTime(install);
  }
  // Without a follow-on program in C:\APD the installer ends with its own message.
  box.run();
  if (platform::captured_output() != "Installation Complete\n") {
    state.SkipWithError(("installation did not complete: " + platform::captured_output()).c_str());
  }
  const auto& last = install_set().members.back();
  if (testing_support::read_file(box.apd() / last.name) != std::string(last.data.begin(), last.data.end())) {
    state.SkipWithError("installed file differs");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["install_ms"] = install_seconds / n * 1e3;
  state.counters["members_alone_ms"] = alone_seconds / n * 1e3;
  state.counters["install_over_alone"] = install_seconds / alone_seconds;
  state.counters["keyboard_polls"] = static_cast<double>(box.polls());
  report(state);
}

}  // namespace

BENCHMARK(BM_InstallWholeVsAlone)
    ->Name("Install/WholeVsAlone")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

BENCHMARK_MAIN();
