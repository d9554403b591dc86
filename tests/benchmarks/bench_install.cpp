// A whole installation against decoding its members alone, in the same
// process: install_main with the scripted front-end over a disk set of the
// mixed corpus on several disks (disk prompts, progress window and bar,
// keyboard polls, files placed in two folders, FS5.INI), and unpack_member
// of the same members from memory through a source that buffers as the
// disk set reader does.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "archive/unpack.h"
#include "platform/machine.h"
#include "tests/benchmarks/install_set.h"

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

void BM_InstallWhole(benchmark::State& state) {
  bench::InstallBox box(install_set());
  for (auto _ : state) box.run();
  // Without a follow-on program in C:\APD the installer ends with its own message.
  if (platform::captured_output() != "Installation Complete\n") {
    state.SkipWithError(("installation did not complete: " + platform::captured_output()).c_str());
  }
  const auto& last = install_set().members.back();
  if (testing_support::read_file(box.apd() / last.name) != std::string(last.data.begin(), last.data.end())) {
    state.SkipWithError("installed file differs");
  }
  state.counters["keyboard_polls"] = static_cast<double>(box.polls());
  report(state);
}

void BM_DecodeMembersAlone(benchmark::State& state) {
  testing_support::Sandbox box;
  box.boot("");
  for (auto _ : state) {
    for (const bench::PackedFile& m : install_set().members) {
      bench::BufferedSource buffered(m.member);
      const ByteSource source = [&buffered](uint8_t* dest, uint16_t n) { return buffered(dest, n); };
      if (unpack_member(source, buffered.held()) != 0) state.SkipWithError("unpack_member failed");
    }
  }
  report(state);
}

}  // namespace

BENCHMARK(BM_InstallWhole)->Name("Install/Whole")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeMembersAlone)->Name("Install/MembersAlone")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
