/*
 * Builds the packed corpus on first use and hands out references to that one static vector; also
 * makes and removes the temporary folders that benchmarks write to.
 */
#include "tests/benchmarks/bench_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "archive/pack.h"

namespace bench {

const std::vector<PackedFile>& packed_corpus() {
  static const std::vector<PackedFile> files = [] {
    std::vector<PackedFile> out;
    for (CorpusFile& f : corpus_files(kCorpusBytes)) {
      PackedFile p;
      p.name = f.name;
      p.data = std::move(f.data);
      // Packs p.data, not f.data, which was emptied by the move above.
      p.stream = lzhuf_encode(p.data);
      p.member = pack_member(p.name, p.data);
      out.push_back(std::move(p));
    }
    return out;
  }();
  return files;
}

size_t corpus_size(const std::vector<PackedFile>& files) {
  size_t total = 0;
  for (const PackedFile& f : files) total += f.data.size();
  return total;
}

TempFolder::TempFolder(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real name only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace bench
