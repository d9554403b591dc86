// westdisk check over a fuzzed disk set: the input is cut at every "|west|"
// into west.01, west.02 and west.03, and `westdisk check` reads them. Whatever
// they hold, the check ends with status 0 or 1, says why when it fails, and
// writes nothing: the folder holds the disks as they were.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sandbox.h"
#include "tools/westdisk_command.h"

namespace {

namespace fs = std::filesystem;
using fuzz_support::check;

constexpr const char* kSeparator = "|west|";
constexpr size_t kMaxDisks = 3;

fs::path disk_folder() {
  static const fs::path folder = fuzz_support::new_temp_folder("fuzz-westdisk");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path folder = disk_folder();
  fuzz_support::empty_folder(folder);
  std::vector<std::string> disks =
      fuzz_support::split(std::string_view(reinterpret_cast<const char*>(data), size), kSeparator);
  if (disks.size() > kMaxDisks) disks.resize(kMaxDisks);
  for (size_t d = 0; d < disks.size(); ++d) {
    testing_support::write_file(folder / ("west.0" + std::to_string(d + 1)), disks[d]);
  }

  std::ostringstream out, err;
  const int status = westdisk_main({"check", "--quiet", folder.string()}, out, err);
  check(status == 0 || status == 1, "check ends with 0 or 1, not " + std::to_string(status));
  check(status == 0 || !(out.str() + err.str()).empty(), "a failed check says why");
  check(fuzz_support::entries_under(folder).size() == disks.size(), "check writes nothing");
  for (size_t d = 0; d < disks.size(); ++d) {
    check(fuzz_support::read_host_file(folder / ("west.0" + std::to_string(d + 1))) == disks[d],
          "check leaves the disks as they were");
  }
  return 0;
}
