#pragma once
// Deterministic sample data for the benchmarks: text, structured binary and
// noise, the mix a scenery product ships.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

// Lines of an airport listing: names, designators, numbers.
Bytes text_data(size_t size, uint32_t seed);
// Fixed-size little-endian records with slowly changing coordinates and
// small counters, like a scenery file.
Bytes structured_data(size_t size, uint32_t seed);
// Bytes that do not compress.
Bytes noise_data(size_t size, uint32_t seed);

struct CorpusFile {
  std::string name;
  Bytes data;
};
// The mixed corpus as files: about `total` bytes, half text, a third
// structured binary and the rest noise, in files of a few hundred KiB.
std::vector<CorpusFile> corpus_files(size_t total);
// The same files one after another.
Bytes corpus_bytes(size_t total);

constexpr size_t kCorpusBytes = 3'600'000;

}  // namespace bench
