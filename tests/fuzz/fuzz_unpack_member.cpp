// The decoder behind its byte source: the input is one packed member, taken
// from memory and unpacked into a folder of its own. Whatever the bytes, the
// decoder asks for no more than the member holds, writes at most one file,
// in that folder and under the stored name, and stops near unpacked_size.
// The member is unpacked a second time from a buffered source that lends
// its buffer to the decoder (as the disk set does): the file and the bytes
// taken must be the same as with a request for every byte.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "archive/packed_file.h"
#include "installer/unpack.h"
#include "platform/byte_order.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/buffered_source.h"
#include "tests/support/memory_source.h"
#include "tests/support/sandbox.h"

using namespace installer;

namespace {

using fuzz_support::check;

// Output is kept small: larger unpacked sizes are folded into this range.
constexpr uint32_t kMaxOutput = 64 * 1024;
constexpr uint32_t kLongestMatch = 60;

testing_support::Sandbox& sandbox() {
  static testing_support::Sandbox box({{'A', "a"}}, 'A');
  static bool booted = [] {
    box.boot("");
    return true;
  }();
  (void)booted;
  return box;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing_support::Sandbox& box = sandbox();
  std::vector<uint8_t> member(data, data + size);
  if (member.size() >= packed_file::kHeaderSize) {
    uint8_t* field = member.data() + packed_file::kUnpackedSizeOffset;
    const uint32_t unpacked = platform::load_le32(field) % (kMaxOutput + 1);
    for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(unpacked >> (8 * i));
  }
  uint8_t header_bytes[packed_file::kHeaderSize] = {};
  for (size_t i = 0; i < member.size() && i < sizeof header_bytes; ++i) header_bytes[i] = member[i];
  const packed_file::Header header = packed_file::parse_header(header_bytes);

  MemorySource source(member);
  const int result = unpack_member([&source](uint8_t* dest, uint16_t n) { return source(dest, n); });

  const std::vector<std::string> made = fuzz_support::entries_under(box.drive('A'));
  const bool length_allowed = header.name_length >= 1 && header.name_length <= packed_file::kMaxNameLength;
  if (!length_allowed) {
    check(result == 1, "a name of a refused length must fail");
    check(source.requested() == packed_file::kHeaderSize, "only the header is taken");
    check(made.empty(), "a refused member creates nothing");
  } else {
    const size_t head = packed_file::kHeaderSize + header.name_length;
    const size_t stream = header.unpacked_size == 0 ? 0 : header.packed_size;
    check(source.requested() >= head, "the name is taken whole");
    check(source.requested() <= head + stream, "no byte past the member is asked for");
  }
  check(made.size() <= 1, "at most one file is written");
  if (result == 0) {
    check(made.size() == 1, "a member that unpacked leaves its file");
    const std::string name(reinterpret_cast<const char*>(member.data()) + packed_file::kHeaderSize,
                           header.name_length);
    check(made[0] == name, "the file has the stored name: " + made[0]);
    const auto bytes = std::filesystem::file_size(box.drive('A') / made[0]);
    check(bytes >= header.unpacked_size, "the file holds unpacked_size bytes at least");
    check(bytes < uint64_t{header.unpacked_size} + kLongestMatch, "the file ends with the last match");
  }
  // Nothing beside the drive's folder: no printer output, no stray files.
  for (const std::string& entry : fuzz_support::entries_under(box.root())) {
    check(entry == "a" || entry.rfind("a/", 0) == 0, "written outside the folder: " + entry);
  }
  const std::string plain_file = made.empty() ? "" : fuzz_support::read_host_file(box.drive('A') / made[0]);
  fuzz_support::empty_folder(box.drive('A'));

  // Again from a buffer of 1 to 4096 bytes, lent to the decoder.
  BufferedSource buffered(member, 1 + (size * 7919) % 4096);
  const int held_result =
      unpack_member([&buffered](uint8_t* dest, uint16_t n) { return buffered(dest, n); }, buffered.held());
  const std::vector<std::string> held_made = fuzz_support::entries_under(box.drive('A'));
  check(held_result == result, "the lent buffer changes the result");
  check(held_made == made, "the lent buffer changes the file written");
  check(buffered.taken() == source.requested(), "the lent buffer changes the bytes taken");
  if (!made.empty()) {
    check(fuzz_support::read_host_file(box.drive('A') / made[0]) == plain_file,
          "the lent buffer changes the unpacked bytes");
  }
  fuzz_support::empty_folder(box.drive('A'));
  return 0;
}
