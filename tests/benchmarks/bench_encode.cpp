// The packer's encoder against a binary-tree longest-match encoder of the
// same 4096-byte window (the classic way to find LZSS matches), on the
// mixed corpus in the same process: speed in input bytes, and the packed
// size over the input size. Both streams are checked to decode to the data.
#include <benchmark/benchmark.h>

#include <cstring>

#include "archive/lzhuf_decoder.h"
#include "archive/pack.h"
#include "tests/benchmarks/baseline/plain_lzhuf.h"
#include "tests/benchmarks/bench_support.h"
#include "tests/support/memory_source.h"

namespace {

bool decodes_to(const bench::Bytes& stream, const bench::Bytes& data) {
  MemorySource memory(stream);
  const PackedSource source = [&memory](uint8_t* dest, uint16_t n) { return memory(dest, n); };
  bench::Bytes out;
  lzhuf::Decoder decoder;
  decoder.decode(source, static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(data.size()),
                 [&](const uint8_t* bytes, size_t count) {
                   out.insert(out.end(), bytes, bytes + count);
                   return true;
                 });
  return out == data;
}

template <class Encode>
void run(benchmark::State& state, Encode&& encode) {
  const auto& files = bench::packed_corpus();
  size_t packed = 0;
  bool round_trip = true;
  for (auto _ : state) {
    packed = 0;
    for (const auto& f : files) {
      const bench::Bytes stream = encode(f.data);
      packed += stream.size();
      benchmark::DoNotOptimize(stream.data());
    }
  }
  for (const auto& f : files) round_trip = round_trip && decodes_to(encode(f.data), f.data);
  if (!round_trip) state.SkipWithError("a stream does not decode to its data");
  const size_t total = bench::corpus_size(files);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
  state.counters["packed_bytes"] = static_cast<double>(packed);
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(total);
}

void BM_EncodeOurs(benchmark::State& state) {
  run(state, [](const bench::Bytes& data) { return lzhuf_encode(data); });
}

void BM_EncodeBaseline(benchmark::State& state) {
  run(state, [](const bench::Bytes& data) { return baseline::tree_encode(data.data(), data.size()); });
}

}  // namespace

BENCHMARK(BM_EncodeBaseline)->Name("Encode/Baseline")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeOurs)->Name("Encode/Ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
