#include "archive/lzhuf_decoder.h"

#include <algorithm>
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
    {0x00, 0, 32, 3}, {0x20, 1, 16, 4}, {0x50, 4, 8, 5}, {0x90, 12, 4, 6}, {0xC0, 24, 2, 7}, {0xF0, 48, 1, 8},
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

// The bit reader keeps more than 8 bits before every read. A symbol with
// its distance is at most 35 bits: a code of at most Tree::kMaxDepth bits
// and a distance of 8 + 6. With this many bits at hand a whole symbol is
// read without looking at the count, and the count stays above 8 at every
// read, so no byte is due from the source in between.
constexpr int kLongestSymbolBits = Tree::kMaxDepth + 8 + kDistanceLowBits;
constexpr int kFastBits = kLongestSymbolBits + 9;
static_assert(kFastBits <= 64);

constexpr int kWordBits = 64;

// A top-up after a symbol takes at most this many bytes: the symbol used at
// most kLongestSymbolBits of the 56 or more that the top-up before it left.
constexpr int kLongestSymbolBytes = (kLongestSymbolBits + 7) / 8;
// A run of n symbols reads at most 5n + 11 held bytes: the top-up before
// it takes at most 8 bytes, the one after each symbol a symbol's worth,
// and each reads 8 from where it starts.
constexpr int kRunInputSlack = 2 * 8 - kLongestSymbolBytes;

uint64_t load_big_endian(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return __builtin_bswap64(word);
}

}  // namespace

// One stream byte into the word: from the bytes held ready, else from the
// source, and once packed_size bytes are taken a 0 that asks no one.
void Decoder::load_byte() {
  unsigned byte = 0;
  if (packed_left_ != 0) {
    if (held_ && *held_.left != 0) {
      byte = **held_.next;
      ++*held_.next;
      --*held_.left;
    } else {
      uint8_t got = 0;
      const int result = (*source_)(&got, 1);
      byte = result < 1 ? 0 : got;
    }
    --packed_left_;
  } else {
    ++zero_bytes_;
  }
  bit_word_ |= uint64_t{byte} << (kWordBits - 8 - bit_count_);
  bit_count_ += 8;
}

// The coding's refill: more than 8 bits before every read.
void Decoder::refill() {
  while (bit_count_ <= 8) load_byte();
}

unsigned Decoder::next_bit() {
  refill();
  const auto bit = static_cast<unsigned>(bit_word_ >> (kWordBits - 1));
  bit_word_ <<= 1;
  bit_count_ -= 1;
  return bit;
}

unsigned Decoder::next_byte() {
  refill();
  const auto byte = static_cast<unsigned>(bit_word_ >> (kWordBits - 8));
  bit_word_ <<= 8;
  bit_count_ -= 8;
  return byte;
}

int Decoder::decode_symbol() {
  uint16_t path[Tree::kMaxDepth + 1];
  path[0] = kRoot;
  int depth = 0;
  unsigned c = tree_.node_child[kRoot];
  while (c < kLeafBase) {
    const unsigned node = c + next_bit();
    path[++depth] = static_cast<uint16_t>(node);
    c = tree_.node_child[node];
  }
  const int symbol = static_cast<int>(c - kLeafBase);
  tree_.update(symbol, path, depth);
  return symbol;
}

unsigned Decoder::decode_position() {
  const unsigned first = next_byte();
  unsigned high = kPositionTable.high[first];
  unsigned value = first;
  for (unsigned i = 2; i < kPositionTable.code_length[first]; ++i) value = (value << 1) | next_bit();
  return (high << kDistanceLowBits) | (value & ((1u << kDistanceLowBits) - 1));
}

// Fills the entries under `slot`, reached with the `bits` bits of `value`
// past the slots path[0, bits - 1). Every slot above the last level is
// marked, leaves too: when a leaf there takes an internal node, the entries
// under it must be made anew, or a later refill below it would pass a slot
// that no exchange reports.
void Decoder::fill_code_table(unsigned slot, int bits, unsigned value, uint16_t* path) {
  path[bits - 1] = static_cast<uint16_t>(slot);
  const unsigned child = tree_.node_child[slot];
  if (bits < kTableBits) {
    tree_.watch[slot] = tree_.watch_mark;
    slot_value_[slot] = static_cast<uint16_t>(value);
    slot_bits_[slot] = static_cast<uint8_t>(bits);
  }
  if (child < kLeafBase && bits < kTableBits) {
    fill_code_table(child, bits + 1, value << 1, path);
    fill_code_table(child + 1, bits + 1, (value << 1) | 1, path);
    return;
  }
  TableEntry entry;
  std::memcpy(entry.path, path, sizeof entry.path);  // past `bits`, whatever path holds
  const unsigned first = value << (kTableBits - bits);
  const unsigned count = 1u << (kTableBits - bits);
  for (unsigned i = 0; i < count; ++i) {
    code_table_[first + i] = entry;
    code_keys_[first + i] =
        static_cast<uint32_t>(bits) | ((first + i) << kKeyIndexShift) | (slot << kKeyEndShift);
  }
}

void Decoder::build_code_table() {
  tree_.new_watch();
  uint16_t path[kTableBits] = {};
  const unsigned first = tree_.node_child[kRoot];
  fill_code_table(first, 1, 0, path);
  fill_code_table(first + 1, 1, 1, path);
}

// The entries under a slot whose children changed, if the table still
// reaches it where it was marked: the entries there pass it.
void Decoder::refill_code_table(unsigned slot) {
  if (tree_.watch[slot] != tree_.watch_mark) return;
  const int bits = slot_bits_[slot];
  const unsigned value = slot_value_[slot];
  const unsigned index = value << (kTableBits - bits);
  const TableEntry& entry = code_table_[index];
  if (static_cast<int>(code_keys_[index] & 0xFF) < bits || entry.path[bits - 1] != slot) return;
  uint16_t path[kTableBits];
  std::memcpy(path, entry.path, sizeof path);
  fill_code_table(slot, bits, value, path);
}

// Byte by byte in effect: a match that reaches into the bytes it writes
// repeats them. A copy in 16-byte pieces does the same as long as each
// piece reads only bytes already in place, which holds when the match
// starts at least 16 bytes back.
inline void Decoder::copy_match(uint8_t* to, unsigned distance, unsigned length) {
  const uint8_t* from = to - distance - 1;
  constexpr unsigned kPiece = 16;
  static_assert(kPiece - 1 <= kCopySlack, "the last piece may pass the match's end");
  if (distance + 1 >= kPiece) {
    for (unsigned k = 0; k < length; k += kPiece) std::memcpy(to + k, from + k, kPiece);
  } else {
    for (unsigned k = 0; k < length; ++k) to[k] = from[k];
  }
}

void Decoder::put_match(Output& out, unsigned distance, unsigned length) {
  copy_match(window_ + out.next, distance, length);
  out.next += length;
  out.count += length;
}

// Tops the word up from eight ready bytes without a branch on the count:
// those that do not fit whole stay with the source, their first bits
// already in the word below the count, where the same bits land again when
// they are taken. The count is below 64, so the (63 - bits) / 8 bytes that
// fit bring it to 56 plus its part below 8.
inline void Decoder::top_up(FastState& s, const uint8_t*& next) {
  s.word |= load_big_endian(next) >> s.bits;
  next += static_cast<unsigned>(kWordBits - 1 - s.bits) >> 3;
  s.bits |= kWordBits - 8;
}

// The next symbol's key as far as the word alone picks it: its code
// length, its entry and the slot where the walk goes on.
inline void Decoder::look_up(FastState& s) { s.key = code_keys_[s.word >> (kWordBits - kTableBits)]; }

// One symbol of the fast loop from a word that holds a whole symbol: the
// code's first levels from the table, the rest bit by bit, then the
// distance of a match. In a run (kInRun) the root is known to count less
// than kRebuildCount, so no rebuild is looked for, and each symbol tops the
// word up and looks the next one up in the table before it counts itself
// up: the update's branches on the data are mispredicted about once a
// symbol, and what comes before them in the program is not undone, so the
// next symbol starts with its table loads done. An update that reshapes
// the table has the look-up made again.
template <bool kInRun>
[[gnu::always_inline]] inline void Decoder::fast_symbol(FastState& s, uint16_t* path, const uint8_t*& next) {
  if (tree_.reshaped_count != 0) [[unlikely]] {
    if (tree_.reshaped_count == Tree::kRemakeAll) {
      build_code_table();
    } else {
      for (int i = 0; i < tree_.reshaped_count; ++i) refill_code_table(tree_.reshaped[i]);
      tree_.reshaped_count = 0;
    }
    look_up(s);
  } else if (!kInRun) {
    look_up(s);
  }
  const uint32_t key = s.key;
  const TableEntry& entry = code_table_[(key >> kKeyIndexShift) & 0xFF];
  int depth = static_cast<int>(key & 0xFF);
  const unsigned end = key >> kKeyEndShift;
  uint64_t word = s.word;
  // The whole entry in one 16-byte copy: its unused last field lands in
  // path[kTableBits + 1], which a walk past the table writes over and a
  // shorter one never reads.
  std::memcpy(path + 1, &entry, sizeof entry);
  word <<= depth;
  unsigned slot = end;
  unsigned c = tree_.node_child[slot];
  while (c < kLeafBase) {
    slot = c + static_cast<unsigned>(word >> (kWordBits - 1));
    word <<= 1;
    path[++depth] = static_cast<uint16_t>(slot);
    c = tree_.node_child[slot];
  }
  s.bits -= depth;
  const int symbol = static_cast<int>(c - kLeafBase);
  if (symbol < kLiteralCount) {
    window_[s.out++] = static_cast<uint8_t>(symbol);
  } else {
    // The distance: its first byte and code_length - 2 more bits, whose
    // last 6 are the distance's lower bits.
    const auto first = static_cast<unsigned>(word >> (kWordBits - 8));
    const int width = kDistanceLowBits + kPositionTable.code_length[first];
    const auto value = static_cast<unsigned>(word >> (kWordBits - width));
    word <<= width;
    s.bits -= width;
    const unsigned distance =
        (unsigned{kPositionTable.high[first]} << kDistanceLowBits) | (value & ((1u << kDistanceLowBits) - 1));
    const auto length = static_cast<unsigned>(match_length(symbol));
    copy_match(window_ + s.out, distance, length);
    s.out += length;
  }
  s.word = word;
  // The leaf's slot as the walk holds it, not read back from the path:
  // the update's first load waits for it.
  if (kInRun) {
    top_up(s, next);
    look_up(s);
    tree_.count_up_along(path, depth, slot);
  } else {
    tree_.update(symbol, path, depth, slot);
  }
}

// Decodes symbols while the bytes held ready keep at least kFastBits in
// the word, up to unpacked_size or the ring's next wrap. The bit reader's
// and the output's state live in locals meanwhile: the output position
// alone tells both ends apart, since it moves on with the count.
//
// Most symbols go in runs of as many as certainly fit in the bytes held
// ready and before the next rebuild, so that no symbol of a run looks at
// either; near those ends the symbols go one at a time, checked.
void Decoder::run_fast(Output& at, uint64_t unpacked_size) {
  if (!held_) return;
  if (at.count >= unpacked_size || at.next >= at.boundary) return;
  FastState s;
  s.word = bit_word_;
  s.bits = bit_count_;
  const uint8_t* const first_in = *held_.next;
  const uint8_t* next = first_in;
  const uint8_t* const ready_end = next + std::min<uint32_t>(*held_.left, packed_left_);
  const unsigned first_out = at.next;
  s.out = first_out;
  const unsigned stop = unpacked_size - at.count < at.boundary - s.out
                            ? s.out + static_cast<unsigned>(unpacked_size - at.count)
                            : at.boundary;
  // path[1], where each symbol's table entry lands in one 16-byte store,
  // on a 16-byte boundary, so that the store never spans two cache lines
  // ahead of the count-up's loads from it.
  constexpr int kPathLead = 16 / sizeof(uint16_t) - 1;
  alignas(16) uint16_t path_room[kPathLead + Tree::kMaxDepth + 1];
  uint16_t* const path = path_room + kPathLead;
  path[0] = kRoot;

  while (s.out < stop) {
    const auto ready = static_cast<size_t>(ready_end - next);
    const size_t input_run = ready < kRunInputSlack ? 0 : (ready - kRunInputSlack) / kLongestSymbolBytes;
    const unsigned rebuild_run = kRebuildCount - tree_.root_count();
    const auto run = static_cast<unsigned>(std::min<size_t>(input_run, rebuild_run));
    if (run != 0) {
      // Every symbol writes at least one byte, so an output position that
      // many bytes on bounds the run's symbols too.
      const unsigned run_stop = run < stop - s.out ? s.out + run : stop;
      top_up(s, next);
      look_up(s);
      do {
        fast_symbol<true>(s, path, next);
      } while (s.out < run_stop);
      continue;
    }

    // Topped up without a branch on the count as long as eight bytes are
    // ready, else byte by byte.
    if (ready >= 8) {
      top_up(s, next);
    } else if (s.bits < kFastBits) {
      while (next < ready_end && s.bits <= kWordBits - 8) {
        s.word |= uint64_t{*next++} << (kWordBits - 8 - s.bits);
        s.bits += 8;
      }
      if (s.bits < kFastBits) break;
    }
    fast_symbol<false>(s, path, next);
  }

  at.count += s.out - first_out;
  at.next = s.out;
  bit_word_ = s.word;
  bit_count_ = s.bits;
  const auto taken = static_cast<uint32_t>(next - first_in);
  *held_.next = next;
  *held_.left = static_cast<uint16_t>(*held_.left - taken);
  packed_left_ -= taken;
}

// The bit reader of the coding would have taken the stream bytes up to two
// past the bit that its last read began with; its last read is always a
// single bit (a symbol's last, or a distance's). Held bytes taken beyond
// those go back to the source.
void Decoder::give_back_unneeded(uint32_t packed_size) {
  if (!held_) return;
  const uint32_t taken = packed_size - packed_left_;
  const uint64_t fetched_bits = 8ull * (uint64_t{taken} + zero_bytes_);
  const uint64_t used_bits = fetched_bits - static_cast<uint64_t>(bit_count_);
  const uint64_t wanted = used_bits == 0 ? 0 : (used_bits - 1) / 8 + 2;
  if (wanted >= taken) return;
  const uint32_t extra = taken - static_cast<uint32_t>(wanted);
  *held_.next -= extra;
  *held_.left = static_cast<uint16_t>(*held_.left + extra);
  packed_left_ += extra;
  bit_count_ -= static_cast<int>(8 * extra);
}

DecodeResult Decoder::decode(const PackedSource& source, uint32_t packed_size, uint32_t unpacked_size,
                             const ByteSink& sink, bool stop_past_stream, HeldBytes held) {
  source_ = &source;
  held_ = held;
  packed_left_ = packed_size;
  zero_bytes_ = 0;
  bit_word_ = 0;
  bit_count_ = 0;
  tree_.init();
  // The ring's last 4096 bytes before the first output byte: ring positions
  // kRingStart-4095, not preset by the coding and cleared so that a damaged
  // stream gives the same output whatever member came before, then the
  // spaces of positions 0 to kRingStart - 1.
  constexpr unsigned kUnset = kRingSize - kRingStart;
  std::memset(window_, 0, kUnset);
  std::memset(window_ + kUnset, kRingFill, kHistory - kUnset);

  DecodeResult result;
  Output out;
  out.next = kHistory;
  out.boundary = kHistory + kUnset;  // where the ring would first wrap
  unsigned flushed = kHistory;       // window_[flushed, out.next) is not yet with the sink
  bool sink_open = true;
  auto flush = [&](unsigned end) {
    if (sink_open && end > flushed) sink_open = sink(window_ + flushed, end - flushed);
    result.output_count += end - flushed;
    flushed = end;
  };

  for (;;) {
    if (out.next >= out.boundary) {
      flush(out.boundary);
      out.boundary += kRingSize;
      if (flushed >= kSlideAt) {
        // Keep the ring's worth before the next byte, with the boundaries
        // where they fall in the ring.
        const unsigned shift = flushed - (kHistory + kUnset);
        std::memmove(window_, window_ + shift, out.next - shift);
        out.next -= shift;
        out.boundary -= shift;
        flushed -= shift;
      }
    }
    if (out.count >= unpacked_size) break;
    if (!sink_open || (stop_past_stream && zero_bytes_ > 2)) {
      result.stopped = true;
      break;
    }
    run_fast(out, unpacked_size);
    if (out.count >= unpacked_size || out.next >= out.boundary) continue;

    // Too few bytes held ready: one symbol read the coding's way.
    const int symbol = decode_symbol();
    if (symbol < kLiteralCount) {
      window_[out.next++] = static_cast<uint8_t>(symbol);
      ++out.count;
    } else {
      const unsigned distance = decode_position();
      put_match(out, distance, static_cast<unsigned>(match_length(symbol)));
    }
  }
  flush(out.next);
  if (!sink_open) result.stopped = true;
  give_back_unneeded(packed_size);

  result.stream_left = packed_left_;
  const uint64_t fetched_bits = 8ull * (static_cast<uint64_t>(packed_size - packed_left_) + zero_bytes_);
  const uint64_t used_bits = fetched_bits - static_cast<uint64_t>(bit_count_);
  const uint64_t used_bytes = (used_bits + 7) / 8;
  result.used_past_stream = used_bits > 8ull * packed_size;
  result.stream_unused = used_bytes < packed_size ? static_cast<uint32_t>(packed_size - used_bytes) : 0;
  source_ = nullptr;
  held_ = {};
  return result;
}

}  // namespace lzhuf
