#pragma once
// A product disk set made from the mixed corpus, for the installation and
// memory benchmarks: the members that install extracts (0, 20, 21, 22-42)
// hold corpus files, the rest are placeholders.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/disk_image.h"
#include "tests/benchmarks/bench_support.h"
#include "tests/support/sandbox.h"

namespace bench {

struct InstallSet {
  std::vector<PackedFile> members;  // in the order install extracts them
  DiskSetImage image;
  size_t raw_bytes = 0;
  size_t packed_bytes = 0;
};

// About `raw_bytes` of corpus in the 24 extracted members, on disks of
// disk_bytes each.
InstallSet make_install_set(size_t raw_bytes, uint32_t disk_bytes);

// A machine for install_main: drive A: the start folder with the disk files
// and the four plain files, drive C: an FS5 folder.
class InstallBox {
 public:
  explicit InstallBox(const InstallSet& set);
  // One whole installation with the default destinations; the exit status.
  int run();
  // The keyboard polls of the last run.
  size_t polls() const { return polls_; }
  std::filesystem::path apd() const { return box_.drive('C') / "APD"; }
  testing_support::Sandbox& sandbox() { return box_; }

 private:
  testing_support::Sandbox box_{{{'A', "a"}, {'C', "c"}}};
  std::string keys_;
  size_t polls_ = 0;
};

}  // namespace bench
