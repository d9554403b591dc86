// The decoder against the plain decoder of the benchmarks' baseline: the
// input is a stream, or data that the packer packs and then damages at a
// place the input names. Both decoders must write the same bytes and stop
// at the same stream byte, with our decoder asked byte by byte and with it
// taking the bytes of a lent buffer of a size the input names.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/pack.h"
#include "tests/archive/plain_difference.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Output is kept small: larger unpacked sizes are folded into this range.
constexpr uint32_t kMaxOutput = 32 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Input input(data, size);
  const uint32_t unpacked_size = input.u32() % (kMaxOutput + 1);
  const size_t lent_buffer = 1 + input.u16() % 65535;
  const uint8_t mode = input.byte();
  const uint16_t damage_at = input.u16();
  const std::string rest = input.rest();
  std::vector<uint8_t> stream(rest.begin(), rest.end());
  if (mode & 1) {
    // Packed data, one bit flipped and perhaps cut there.
    stream = lzhuf_encode(stream);
    if (!stream.empty()) {
      const size_t at = damage_at % stream.size();
      stream[at] ^= static_cast<uint8_t>(1u << (mode >> 1 & 7));
      if (mode & 0x10) stream.resize(at);
    }
  }
  const std::string differences =
      archive_testing::differences_from_plain(stream, unpacked_size, {0, lent_buffer});
  fuzz_support::check(differences.empty(), differences);
  return 0;
}
