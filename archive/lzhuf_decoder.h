#pragma once
// The LZHUF stream decoder behind unpack_member. It pulls stream bytes one
// at a time from a byte source and hands its output to a sink in runs of
// up to a ring's worth of bytes, so the same decoder writes DOS files for
// the installer and host files or memory for the tools.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "archive/lzhuf_model.h"
#include "archive/unpack.h"

namespace lzhuf {

// Takes count output bytes; false stops the decoding.
using ByteSink = std::function<bool(const uint8_t* bytes, size_t count)>;

struct DecodeResult {
  uint64_t output_count = 0;   // bytes decoded; a last match may pass unpacked_size
  uint32_t stream_left = 0;    // stream bytes never requested from the source
  uint32_t stream_unused = 0;  // stream bytes at its end that hold no decoded bit
  bool used_past_stream = false;  // bits beyond packed_size were decoded: the stream is short
  bool stopped = false;        // ended early by the sink or by stop_past_stream
};

class Decoder {
 public:
  // Decodes one stream of packed_size bytes until at least unpacked_size
  // bytes are out. Bytes past packed_size read as 0 without asking the
  // source. With stop_past_stream, decoding ends as soon as it is clearly
  // running on those zero bytes (for tools that report damage instead).
  DecodeResult decode(const ByteSource& source, uint32_t packed_size, uint32_t unpacked_size,
                      const ByteSink& sink, bool stop_past_stream = false);

 private:
  void refill();
  unsigned next_bit();
  unsigned next_byte();
  int decode_symbol();
  unsigned decode_position();

  Tree tree_;
  uint8_t ring_[kRingSize];
  uint32_t bit_word_ = 0;  // 16 bits: the unused bits at the top
  unsigned bit_count_ = 0;
  uint32_t packed_left_ = 0;
  uint32_t zero_bytes_ = 0;  // bytes read past packed_size
  const ByteSource* source_ = nullptr;
};

}  // namespace lzhuf
