// tavo's record reader in the whole program: the input gives the region byte
// and data-file offset of the nine airports of a small index, which line to
// choose, which data files exist, and the bytes of EAST.APD and WEST.APD.
// tavo runs with keys that show the chosen airport, print one and quit; the
// record is read wherever the offset points, whatever it holds.
#include <cstdint>
#include <string>

#include "airport_data/index_format.h"
#include "platform/byte_order.h"
#include "platform/machine.h"
#include "reference/airport.h"
#include "reference/tavo.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sandbox.h"

using namespace reference;

namespace {

namespace fs = std::filesystem;
using fuzz_support::check;

}  // namespace

// Input: nine times a region byte and a 32-bit offset; a settings byte (the
// line, and which data files exist); a 16-bit length of EAST.APD; the bytes
// of EAST.APD followed by those of WEST.APD.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testing_support::Sandbox box({{'A', "a"}}, 'A');
  fuzz_support::Input input(data, size);

  // Nine records in the bucket of "AA", named in index order.
  std::string index(airport_files::kBucketTableBytes + kListLines * airport_files::kIndexRecordBytes, '\0');
  platform::store_le32(index.data() + airport_files::bucket_number("AA") * 4,
                       airport_files::kBucketTableBytes);
  for (int i = 0; i < kListLines; ++i) {
    const size_t at =
        airport_files::kBucketTableBytes + static_cast<size_t>(i) * airport_files::kIndexRecordBytes;
    index[at + airport_files::kIndexRegion] = static_cast<char>(input.byte());
    platform::store_le32(index.data() + at + airport_files::kIndexOffset, input.u32());
    const std::string name = "AAAA AIRPORT " + std::to_string(i);
    index.replace(at + airport_files::kIndexName, name.size(), name);
  }
  const uint8_t settings = input.byte();
  const int line = settings % kListLines;
  const bool east = (settings & 0x10) == 0;
  const bool west = (settings & 0x20) == 0;
  const std::string east_bytes = input.take(input.u16());
  const std::string west_bytes = input.rest();

  fuzz_support::empty_folder(box.drive('A'));
  fs::remove(box.printer_file());
  testing_support::write_file(box.drive('A') / "USA.LUP", index);
  if (east) testing_support::write_file(box.drive('A') / "EAST.APD", east_bytes);
  if (west) testing_support::write_file(box.drive('A') / "WEST.APD", west_bytes);

  // Show the chosen airport, print it, quit.
  std::string keys;
  for (int i = 0; i < line; ++i) keys += "{Down}";
  keys = keys + "{Enter}x" + keys + "{Right}{Enter}{Right}{Enter}";
  box.boot(keys);
  char name[] = "tavo";
  char* argv[] = {name, nullptr};
  const int status = tavo_main(1, argv);
  const std::string output = platform::captured_output();

  check(airport_info.runway_count <= kMaxRunways, "more runways than the information holds");
  check(platform::last_end().reason == platform::EndReason::kExit, "tavo did not end by itself");
  if (east && west) {
    check(output.empty(), "a message with both data files: " + output);
    const std::string printed = fuzz_support::read_host_file(box.printer_file());
    check(!printed.empty() && printed.back() == '\f', "the report ends with a form feed");
  } else {
    check(output.empty() || output == "ERROR: Could not open file EAST.APD\n" ||
              output == "ERROR: Could not open file WEST.APD\n",
          "unexpected message: " + output);
    check(output.empty() || status == 0, "a missing data file ends with status 0");
  }
  return 0;
}
