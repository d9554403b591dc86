#pragma once
// The LZHUF coding in its plainest, original form, kept beside the
// benchmarks as the yardstick for our decoder and packer. Nothing in the
// programs uses it.
//
// Decoder: the tree walked one bit at a time, the swap partner found by a
// linear scan, one getc per stream byte and one putc per output byte.
// Encoder: LZSS with a binary search tree of the ring's strings for the
// longest match (the classic technique for this window), the same tree
// and bit-at-a-time code output.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace baseline {

// Decodes a bare stream read with getc from `in` (end of file reads as 0)
// until unpacked_size bytes are out, each written with putc to `out`.
void plain_decode(FILE* in, FILE* out, uint32_t unpacked_size);

// plain_decode of a stream held in memory, through temporary files: what it
// wrote, and how many stream bytes its getc calls took before it stopped
// (the yardstick of exactness for the fast decoder, also on damaged streams).
struct PlainDecoding {
  std::vector<uint8_t> output;
  size_t stream_bytes_read = 0;
};
PlainDecoding plain_decode_bytes(std::span<const uint8_t> stream, uint32_t unpacked_size);

// The bare stream of data.
std::vector<uint8_t> tree_encode(const uint8_t* data, size_t size);

}  // namespace baseline
