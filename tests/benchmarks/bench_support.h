#pragma once
// What several benchmark programs share: the packed corpus, a machine
// booted over a temporary folder, and the heap counters.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/unpack.h"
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

// A byte source over memory that works as the disk set reader does: it
// hands bytes out of a 4096-byte buffer, refilling it when it runs dry, and
// lends what the buffer holds through held().
class BufferedSource {
 public:
  explicit BufferedSource(const Bytes& bytes) : bytes_(bytes) {}
  int operator()(uint8_t* dest, uint16_t n);
  HeldBytes held() { return HeldBytes{&next_, &left_}; }
  size_t refills() const { return refills_; }

 private:
  const Bytes& bytes_;
  size_t position_ = 0;
  uint8_t buffer_[4096];
  const uint8_t* next_ = nullptr;
  uint16_t left_ = 0;
  size_t refills_ = 0;
};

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
