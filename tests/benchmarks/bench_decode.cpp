// Decoding speed: our decoder against the plain original coding, on the
// same streams of the mixed corpus, in the same process.
//   Decode/Baseline      getc per stream byte, putc per output byte, to a file
//   Decode/UnpackMember  unpack_member to a DOS file, from a source that
//                        buffers 4096 bytes as the disk set reader does
//   Decode/Core          the decoder from the same source into memory
//   Decode/InTurn        the three one after another in every iteration
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "archive/lzhuf_decoder.h"
#include "installer/unpack.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/benchmarks/baseline/plain_lzhuf.h"
#include "tests/benchmarks/bench_support.h"
#include "tests/support/buffered_source.h"
#include "tests/support/memory_source.h"

using namespace installer;

namespace {

using bench::packed_corpus;

// Speed is counted in unpacked bytes: total is the sum of the data sizes, so a better packed
// corpus does not change the byte count. The stream size goes out only as a counter.
void report(benchmark::State& state) {
  const size_t total = bench::corpus_size(packed_corpus());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
  size_t packed = 0;
  for (const auto& f : packed_corpus()) packed += f.stream.size();
  state.counters["corpus_bytes"] = static_cast<double>(total);
  state.counters["stream_bytes"] = static_cast<double>(packed);
}

// Compares a whole file with want; a file that can't be opened counts as different.
bool same_file(const std::filesystem::path& path, const bench::Bytes& want) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // One byte more than wanted, so that a file that is too long shows up. With want of 10 bytes and
  // a file of 12, fread returns 11, which is not 10.
  bench::Bytes got(want.size() + 1);
  const size_t n = std::fread(got.data(), 1, got.size(), f);
  std::fclose(f);
  return n == want.size() && std::memcmp(got.data(), want.data(), n) == 0;
}

// One pass over the corpus each way.
void decode_baseline(const std::string& out_path) {
  for (const auto& f : packed_corpus()) {
    FILE* in = fmemopen(const_cast<uint8_t*>(f.stream.data()), f.stream.size(), "rb");
    // "wb" truncates, and every corpus file goes to the same path, so after a pass only the last
    // one is left. That is why the callers compare the output with packed_corpus().back().
    FILE* out = std::fopen(out_path.c_str(), "wb");
    baseline::plain_decode(in, out, static_cast<uint32_t>(f.data.size()));
    std::fclose(out);
    std::fclose(in);
  }
}

bool unpack_members() {
  bool ok = true;
  for (const auto& f : packed_corpus()) {
    BufferedSource buffered(f.member);
    const PackedSource source = [&buffered](uint8_t* dest, uint16_t n) { return buffered(dest, n); };
    // The call stands before ok on purpose: with ok first, one failure would short-circuit the
    // remaining members and the pass would do less work.
    ok = unpack_member(source, buffered.held()) == 0 && ok;
  }
  return ok;
}

// Decodes each stream to the start of out, overwriting the one before. The callback copies without
// a bounds check, so out must be at least as large as the largest corpus file.
bool decode_into_memory(lzhuf::Decoder& decoder, bench::Bytes& out) {
  bool same = true;
  for (const auto& f : packed_corpus()) {
    BufferedSource buffered(f.stream);
    const PackedSource source = [&buffered](uint8_t* dest, uint16_t n) { return buffered(dest, n); };
    size_t at = 0;
    decoder.decode(
        source, static_cast<uint32_t>(f.stream.size()), static_cast<uint32_t>(f.data.size()),
        [&](const uint8_t* bytes, size_t count) {
          std::memcpy(out.data() + at, bytes, count);
          at += count;
          return true;
        },
        false, buffered.held());
    // The length is compared first, so memcmp runs only when at equals the data size and never
    // reads past f.data.
    same = same && at == f.data.size() && std::memcmp(out.data(), f.data.data(), at) == 0;
  }
  return same;
}

// Makes folder both drive C and the start folder, so that unpack_members writes there and
// dos::host_path finds the files again. Call it before either; the folder must outlive their use.
void boot_over(const bench::TempFolder& folder) {
  platform::BootOptions options;
  options.drives = {{'C', folder.path().string()}};
  options.use_environment = false;
  options.start_folder = folder.path().string();
  platform::boot(options);
}

// Looks names up through the booted machine, so it must run while that machine still stands on the
// folder just unpacked to. It sees the files as the last pass left them.
bool unpacked_right() {
  for (const auto& f : packed_corpus()) {
    if (!same_file(dos::host_path(f.name.c_str()), f.data)) return false;
  }
  return true;
}

void BM_DecodeBaseline(benchmark::State& state) {
  bench::TempFolder folder("orvale-bench-decode");
  const std::string out_path = (folder.path() / "out.bin").string();
  for (auto _ : state) decode_baseline(out_path);
  // Checked after the loop, so that reading the file back is not timed.
  if (!same_file(out_path, packed_corpus().back().data)) state.SkipWithError("baseline output differs");
  report(state);
}

void BM_DecodeUnpackMember(benchmark::State& state) {
  bench::TempFolder folder("orvale-bench-decode");
  boot_over(folder);
  bool ok = true;
  for (auto _ : state) ok = unpack_members() && ok;
  if (!ok || !unpacked_right()) state.SkipWithError("unpacked files differ");
  report(state);
}

void BM_DecodeCore(benchmark::State& state) {
  auto decoder = std::make_unique<lzhuf::Decoder>();
  // 1,048,576 bytes, shared by all files and passes. Like the decoder, it is allocated before the
  // loop, so its allocation is not timed.
  bench::Bytes out(1 << 20);
  bool same = true;
  for (auto _ : state) same = decode_into_memory(*decoder, out) && same;
  if (!same) state.SkipWithError("decoded bytes differ");
  report(state);
}

// The three in turn in every iteration, so that the machine's ups and
// downs fall on all of them alike; speeds per second of wall time.
void BM_DecodeInTurn(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  bench::TempFolder folder("orvale-bench-decode");
  const std::string out_path = (folder.path() / "out.bin").string();
  boot_over(folder);
  auto decoder = std::make_unique<lzhuf::Decoder>();
  bench::Bytes out(1 << 20);
  double base = 0, unpack = 0, core = 0;
  bool ok = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    decode_baseline(out_path);
    const auto t1 = Clock::now();
    ok = unpack_members() && ok;
    const auto t2 = Clock::now();
    ok = decode_into_memory(*decoder, out) && ok;
    const auto t3 = Clock::now();
    base += std::chrono::duration<double>(t1 - t0).count();
    unpack += std::chrono::duration<double>(t2 - t1).count();
    core += std::chrono::duration<double>(t3 - t2).count();
    // Only the unpack_member share becomes the iteration's time. If the three take 30, 10 and 8
    // ms, the iteration counts as 10 ms, and the bytes per second set by report follow from that.
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  if (!ok || !unpacked_right() || !same_file(out_path, packed_corpus().back().data)) {
    state.SkipWithError("decoded bytes differ");
  }
  const double bytes =
      static_cast<double>(state.iterations()) * static_cast<double>(bench::corpus_size(packed_corpus()));
  // Each way decodes the whole corpus once per iteration, so one byte count serves all three. For
  // example, 36,000,000 bytes in 0.36 s give 100, in units of a million bytes.
  state.counters["baseline_mb_s"] = bytes / base / 1e6;
  state.counters["unpack_member_mb_s"] = bytes / unpack / 1e6;
  state.counters["decoder_mb_s"] = bytes / core / 1e6;
  report(state);
}

}  // namespace

BENCHMARK(BM_DecodeBaseline)->Name("Decode/Baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeUnpackMember)->Name("Decode/UnpackMember")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeCore)->Name("Decode/Core")->Unit(benchmark::kMillisecond)->MinTime(1.0);
// UseManualTime makes the library take the time set in the loop instead of measuring all three
// decoders together.
BENCHMARK(BM_DecodeInTurn)
    ->Name("Decode/InTurn")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

BENCHMARK_MAIN();
