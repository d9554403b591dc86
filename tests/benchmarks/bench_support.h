#pragma once
// What several benchmark programs share: the packed corpus, a machine
// booted over a temporary folder, and the heap counters.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/benchmarks/corpus.h"

namespace bench {

struct PackedFile {
  std::string name;
  Bytes data;
  Bytes stream;  // the bare LZHUF stream
  Bytes member;  // header, name and stream
};
// The corpus files packed by our packer, made once per process.
const std::vector<PackedFile>& packed_corpus();
size_t corpus_size(const std::vector<PackedFile>& files);

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Heap use as operator new and malloc see it: the bytes in use now and the
// most in use since the last reset_peak.
struct HeapCounters {
  size_t in_use = 0;
  size_t peak = 0;
};
HeapCounters heap_counters();
void reset_heap_peak();

}  // namespace bench
