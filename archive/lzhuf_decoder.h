#pragma once
// The LZHUF stream decoder behind unpack_member. It pulls stream bytes one
// at a time from a byte source, or takes those the source holds ready from
// its buffer, and hands its output to a sink in runs of up to a ring's
// worth of bytes, so the same decoder writes DOS files for the installer
// and host files or memory for the tools.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "archive/lzhuf_model.h"
#include "archive/packed_source.h"

namespace lzhuf {

// Takes count output bytes; false stops the decoding.
using ByteSink = std::function<bool(const uint8_t* bytes, size_t count)>;

struct DecodeResult {
  uint64_t output_count = 0;      // bytes decoded; a last match may pass unpacked_size
  uint32_t stream_left = 0;       // stream bytes never requested from the source
  uint32_t stream_unused = 0;     // stream bytes at its end that hold no decoded bit
  bool used_past_stream = false;  // bits beyond packed_size were decoded: the stream is short
  bool stopped = false;           // ended early by the sink or by stop_past_stream
};

class Decoder {
 public:
  // Decodes one stream of packed_size bytes until at least unpacked_size
  // bytes are out. Bytes past packed_size read as 0 without asking the
  // source. With stop_past_stream, decoding ends as soon as it is clearly
  // running on those zero bytes (for tools that report damage instead).
  //
  // The source is asked for a stream byte exactly when the coding's bit
  // reader needs it: before a bit or a byte of codes is read while 8 or
  // fewer unused bits are left. Bytes that `held` has ready are taken from
  // there as soon as there is room for them, which asks the source nothing;
  // those that turn out to be beyond what the bit reader would have asked
  // for are given back at the end. The sink gets the output in the runs
  // that a 4096-byte ring would hand over each time it wraps.
  DecodeResult decode(const PackedSource& source, uint32_t packed_size, uint32_t unpacked_size,
                      const ByteSink& sink, bool stop_past_stream = false, HeldBytes held = {});

 private:
  // The output goes into a window, in which the ring's last 4096 bytes
  // always lie right before the next position, so that a match is one
  // forward copy. When the window fills, its end moves to its start.
  static constexpr unsigned kHistory = kRingSize;
  static constexpr unsigned kSlideAt = kHistory + (kRingSize - kRingStart) + 15 * kRingSize;
  static constexpr unsigned kCopySlack = 64;  // a match's copy may write this far past its end
  static constexpr unsigned kWindowBytes = kSlideAt + kMaxMatch + kCopySlack;

  // Where decoding stands in the window and in the output.
  struct Output {
    uint64_t count = 0;     // bytes decoded
    unsigned next = 0;      // window position of the next byte
    unsigned boundary = 0;  // the next place where the ring would wrap
  };

  void load_byte();
  void refill();
  unsigned next_bit();
  unsigned next_byte();
  int decode_symbol();
  unsigned decode_position();
  // The fast loop's bit reader and output position, kept in locals while
  // it runs.
  struct FastState {
    uint64_t word;
    int bits;
    unsigned out;
    // The next symbol's table key (see code_keys_).
    uint32_t key;
  };
  void look_up(FastState& s);
  static void top_up(FastState& s, const uint8_t*& next);
  template <bool kInRun>
  void fast_symbol(FastState& s, uint16_t* path, const uint8_t*& next);
  void run_fast(Output& out, uint64_t unpacked_size);
  void put_match(Output& out, unsigned distance, unsigned length);
  void copy_match(uint8_t* to, unsigned distance, unsigned length);
  void give_back_unneeded(uint32_t packed_size);
  void build_code_table();
  void refill_code_table(unsigned slot);
  void fill_code_table(unsigned slot, int bits, unsigned value, uint16_t* path);

  Tree tree_;
  uint8_t window_[kWindowBytes];
  // The unused bits at the top of bit_word_; the bits below them are zero
  // or copies of the stream bytes that come next.
  uint64_t bit_word_ = 0;
  int bit_count_ = 0;
  uint32_t packed_left_ = 0;
  uint32_t zero_bytes_ = 0;  // bytes read past packed_size
  const PackedSource* source_ = nullptr;
  HeldBytes held_;

  // The tree's upper levels as a table of slots: for every value of the
  // next kTableBits bits, the slots that a walk from the root passes with
  // them, stopping at a leaf or after kTableBits levels; the walk goes on
  // from the child of the last. An entry names slots, not symbols, so
  // leaves trading places change nothing; only the entries under a slot
  // whose children changed are made anew.
  static constexpr int kTableBits = 7;
  // The slot where the walk goes on is in the entry's key (below).
  struct TableEntry {
    uint16_t path[kTableBits];
    uint16_t unused = 0;  // rounds the entry to 16 bytes, copied in one piece
  };
  static_assert(sizeof(TableEntry) == 16);
  TableEntry code_table_[1 << kTableBits];
  // For each entry, in one word apart from it: the bits it uses (low
  // byte), its own index (next byte) and its end slot (upper half). One
  // small load indexed by the bits themselves, which the shift of the word
  // waits for, gives all that the fast loop keeps of the next symbol while
  // the current one is counted up: one value instead of three.
  static constexpr int kKeyIndexShift = 8;
  static constexpr int kKeyEndShift = 16;
  static_assert(kTableBits <= kKeyEndShift - kKeyIndexShift && kNodeCount <= 1 << (32 - kKeyEndShift));
  uint32_t code_keys_[1 << kTableBits];
  // Where each slot of the table's levels was last marked: its code and
  // its length, for making the entries under it anew.
  uint16_t slot_value_[kNodeCount];
  uint8_t slot_bits_[kNodeCount];
};

}  // namespace lzhuf
