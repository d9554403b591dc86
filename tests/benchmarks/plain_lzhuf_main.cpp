// The plain baseline decoder as a program, called as the published LZHUF
// program is: "plain_lzhuf d IN OUT", IN holding the unpacked length (4
// bytes, little-endian) and then the stream. It stands in for that program
// in bench_processes where it is not at hand; the baseline is a little
// quicker than the published program, so ratios against it are the
// stricter ones.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "tests/benchmarks/baseline/plain_lzhuf.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "d") != 0) {
    std::fprintf(stderr, "usage: plain_lzhuf d IN OUT\n");
    return 2;
  }
  FILE* in = std::fopen(argv[2], "rb");
  FILE* out = std::fopen(argv[3], "wb");
  if (!in || !out) {
    std::fprintf(stderr, "plain_lzhuf: cannot open the files\n");
    return 1;
  }
  uint8_t length[4];
  if (std::fread(length, 1, sizeof length, in) != sizeof length) return 1;
  baseline::plain_decode(in, out, platform::load_le32(length));
  std::fclose(in);
  return std::fclose(out) == 0 ? 0 : 1;
}
