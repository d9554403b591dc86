// Decoding speed: our decoder against the plain original coding, on the
// same streams of the mixed corpus, in the same process.
//   Decode/Baseline      getc per stream byte, putc per output byte, to a file
//   Decode/UnpackMember  unpack_member to a DOS file, from a source that
//                        buffers 4096 bytes as the disk set reader does
//   Decode/Core          the decoder from the same source into memory
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "archive/lzhuf_decoder.h"
#include "archive/memory_source.h"
#include "archive/unpack.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/benchmarks/baseline/plain_lzhuf.h"
#include "tests/benchmarks/bench_support.h"

namespace {

using bench::packed_corpus;

void report(benchmark::State& state) {
  const size_t total = bench::corpus_size(packed_corpus());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
  size_t packed = 0;
  for (const auto& f : packed_corpus()) packed += f.stream.size();
  state.counters["corpus_bytes"] = static_cast<double>(total);
  state.counters["stream_bytes"] = static_cast<double>(packed);
}

bool same_file(const std::filesystem::path& path, const bench::Bytes& want) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bench::Bytes got(want.size() + 1);
  const size_t n = std::fread(got.data(), 1, got.size(), f);
  std::fclose(f);
  return n == want.size() && std::memcmp(got.data(), want.data(), n) == 0;
}

void BM_DecodeBaseline(benchmark::State& state) {
  const auto& files = packed_corpus();
  bench::TempFolder folder("orvale-bench-decode");
  const std::string out_path = (folder.path() / "out.bin").string();
  for (auto _ : state) {
    for (const auto& f : files) {
      FILE* in = fmemopen(const_cast<uint8_t*>(f.stream.data()), f.stream.size(), "rb");
      FILE* out = std::fopen(out_path.c_str(), "wb");
      baseline::plain_decode(in, out, static_cast<uint32_t>(f.data.size()));
      std::fclose(out);
      std::fclose(in);
    }
  }
  if (!same_file(out_path, files.back().data)) state.SkipWithError("baseline output differs");
  report(state);
}

void BM_DecodeUnpackMember(benchmark::State& state) {
  const auto& files = packed_corpus();
  bench::TempFolder folder("orvale-bench-decode");
  platform::BootOptions options;
  options.drives = {{'C', folder.path().string()}};
  options.use_environment = false;
  options.start_folder = folder.path().string();
  platform::boot(options);
  for (auto _ : state) {
    for (const auto& f : files) {
      bench::BufferedSource buffered(f.member);
      const ByteSource source = [&buffered](uint8_t* dest, uint16_t n) { return buffered(dest, n); };
      if (unpack_member(source, buffered.held()) != 0) state.SkipWithError("unpack_member failed");
    }
  }
  for (const auto& f : files) {
    if (!same_file(dos::host_path(f.name.c_str()), f.data)) state.SkipWithError("unpacked file differs");
  }
  report(state);
}

void BM_DecodeCore(benchmark::State& state) {
  const auto& files = packed_corpus();
  bench::Bytes out(1 << 20);
  lzhuf::Decoder decoder;
  bool same = true;
  for (auto _ : state) {
    for (const auto& f : files) {
      bench::BufferedSource buffered(f.stream);
      const ByteSource source = [&buffered](uint8_t* dest, uint16_t n) { return buffered(dest, n); };
      size_t at = 0;
      decoder.decode(source, static_cast<uint32_t>(f.stream.size()), static_cast<uint32_t>(f.data.size()),
                     [&](const uint8_t* bytes, size_t count) {
                       std::memcpy(out.data() + at, bytes, count);
                       at += count;
                       return true;
                     },
                     false, buffered.held());
      same = same && at == f.data.size() && std::memcmp(out.data(), f.data.data(), at) == 0;
    }
  }
  if (!same) state.SkipWithError("decoded bytes differ");
  report(state);
}

}  // namespace

BENCHMARK(BM_DecodeBaseline)->Name("Decode/Baseline")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeUnpackMember)->Name("Decode/UnpackMember")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeCore)->Name("Decode/Core")->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
