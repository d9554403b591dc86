#include "archive/lzhuf_decoder.h"

#include <array>
#include <cstring>

namespace lzhuf {

namespace {

// The prefix code of a distance's upper 6 bits, looked up by the first 8
// bits that follow a match symbol. Each row: the first byte value of the
// row, the first upper value it codes, how many byte values share one upper
// value, and the code length.
struct PositionRow {
  unsigned first_byte, first_high, bytes_per_high, code_length;
};
constexpr PositionRow kPositionRows[] = {
    {0x00, 0, 32, 3}, {0x20, 1, 16, 4}, {0x50, 4, 8, 5},
    {0x90, 12, 4, 6}, {0xC0, 24, 2, 7}, {0xF0, 48, 1, 8},
};

struct PositionTable {
  std::array<uint8_t, 256> high{};
  std::array<uint8_t, 256> code_length{};
};

constexpr PositionTable make_position_table() {
  PositionTable table;
  for (unsigned b = 0; b < 256; ++b) {
    for (const PositionRow& row : kPositionRows) {
      if (b >= row.first_byte) {
        table.high[b] = static_cast<uint8_t>(row.first_high + (b - row.first_byte) / row.bytes_per_high);
        table.code_length[b] = static_cast<uint8_t>(row.code_length);
      }
    }
  }
  return table;
}

constexpr PositionTable kPositionTable = make_position_table();
static_assert(kPositionTable.high[0xFF] == 63 && kPositionTable.code_length[0xFF] == 8);
static_assert(kPositionTable.high[0x4F] == 3 && kPositionTable.code_length[0x4F] == 4);

}  // namespace

// Keeps more than 8 bits in the word; the look-ahead never asks the source
// for a byte past packed_size.
void Decoder::refill() {
  while (bit_count_ <= 8) {
    unsigned byte = 0;
    if (packed_left_ != 0) {
      uint8_t got = 0;
      const int result = (*source_)(&got, 1);
      byte = result < 1 ? 0 : got;
      --packed_left_;
    } else {
      ++zero_bytes_;
    }
    bit_word_ |= byte << (8 - bit_count_);
    bit_count_ += 8;
  }
}

unsigned Decoder::next_bit() {
  refill();
  const unsigned bit = (bit_word_ >> 15) & 1;
  bit_word_ = (bit_word_ << 1) & 0xFFFF;
  bit_count_ -= 1;
  return bit;
}

unsigned Decoder::next_byte() {
  refill();
  const unsigned byte = (bit_word_ >> 8) & 0xFF;
  bit_word_ = (bit_word_ << 8) & 0xFFFF;
  bit_count_ -= 8;
  return byte;
}

int Decoder::decode_symbol() {
  unsigned c = tree_.node_child[kRoot];
  while (c < kLeafBase) c = tree_.node_child[c + next_bit()];
  const int symbol = static_cast<int>(c - kLeafBase);
  tree_.update(symbol);
  return symbol;
}

unsigned Decoder::decode_position() {
  const unsigned first = next_byte();
  unsigned high = kPositionTable.high[first];
  unsigned value = first;
  for (unsigned i = 2; i < kPositionTable.code_length[first]; ++i) value = (value << 1) | next_bit();
  return (high << kDistanceLowBits) | (value & ((1u << kDistanceLowBits) - 1));
}

DecodeResult Decoder::decode(const ByteSource& source, uint32_t packed_size, uint32_t unpacked_size,
                             const ByteSink& sink, bool stop_past_stream) {
  source_ = &source;
  packed_left_ = packed_size;
  zero_bytes_ = 0;
  bit_word_ = 0;
  bit_count_ = 0;
  tree_.init();
  std::memset(ring_, kRingFill, kRingStart);
  // Not preset by the coding; cleared so that a damaged stream gives the
  // same output whatever member came before.
  std::memset(ring_ + kRingStart, 0, kRingSize - kRingStart);

  DecodeResult result;
  unsigned r = kRingStart;
  unsigned flushed = kRingStart;  // ring_[flushed, r) is not yet with the sink
  bool sink_open = true;
  auto flush = [&](unsigned end) {
    if (sink_open && end > flushed) sink_open = sink(ring_ + flushed, end - flushed);
    result.output_count += end - flushed;
    flushed = end;
  };
  auto put = [&](uint8_t byte) {
    ring_[r++] = byte;
    if (r == kRingSize) {
      flush(kRingSize);
      r = 0;
      flushed = 0;
    }
  };

  // The count of output bytes, including those still in the ring.
  uint64_t count = 0;
  while (count < unpacked_size) {
    if (!sink_open || (stop_past_stream && zero_bytes_ > 2)) {
      result.stopped = true;
      break;
    }
    const int symbol = decode_symbol();
    if (symbol < kLiteralCount) {
      put(static_cast<uint8_t>(symbol));
      ++count;
    } else {
      const unsigned distance = decode_position();
      unsigned from = (r - distance - 1) & kRingMask;
      const int length = match_length(symbol);
      // Byte by byte: a match that reaches into the bytes it writes repeats them.
      for (int k = 0; k < length; ++k) {
        put(ring_[from]);
        from = (from + 1) & kRingMask;
      }
      count += static_cast<unsigned>(length);
    }
  }
  flush(r);
  if (!sink_open) result.stopped = true;

  result.stream_left = packed_left_;
  const uint64_t fetched_bits = 8ull * (static_cast<uint64_t>(packed_size - packed_left_) + zero_bytes_);
  const uint64_t used_bits = fetched_bits - bit_count_;
  const uint64_t used_bytes = (used_bits + 7) / 8;
  result.used_past_stream = used_bits > 8ull * packed_size;
  result.stream_unused = used_bytes < packed_size ? static_cast<uint32_t>(packed_size - used_bytes) : 0;
  source_ = nullptr;
  return result;
}

}  // namespace lzhuf
