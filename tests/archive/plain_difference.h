#pragma once
// Our decoder held to the plain one of the benchmarks' baseline, byte for
// byte: the same output and the same stopping point in the stream, for any
// stream, well-formed or not, whether the decoder is asked byte by byte or
// takes the bytes of a lent buffer. Shared by the archive tests and the
// differential fuzz target.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "archive/lzhuf_decoder.h"
#include "tests/benchmarks/baseline/plain_lzhuf.h"
#include "tests/support/buffered_source.h"
#include "tests/support/memory_source.h"

namespace archive_testing {

struct OurDecoding {
  std::vector<uint8_t> output;
  size_t stream_bytes_taken = 0;
  lzhuf::DecodeResult result;
};

// Decodes the whole of stream as packed_size bytes: asked for one byte a
// request when lent_buffer is 0, else from a source that lends a buffer of
// that many bytes.
inline OurDecoding decode_ours(std::span<const uint8_t> stream, uint32_t unpacked_size, size_t lent_buffer) {
  OurDecoding ours;
  const lzhuf::ByteSink sink = [&ours](const uint8_t* bytes, size_t count) {
    ours.output.insert(ours.output.end(), bytes, bytes + count);
    return true;
  };
  const auto packed_size = static_cast<uint32_t>(stream.size());
  lzhuf::Decoder decoder;
  if (lent_buffer == 0) {
    MemorySource source(stream);
    ours.result = decoder.decode([&source](uint8_t* dest, uint16_t n) { return source(dest, n); },
                                 packed_size, unpacked_size, sink);
    ours.stream_bytes_taken = source.requested();
  } else {
    BufferedSource source(stream, lent_buffer);
    ours.result = decoder.decode([&source](uint8_t* dest, uint16_t n) { return source(dest, n); },
                                 packed_size, unpacked_size, sink, false, source.held());
    ours.stream_bytes_taken = source.taken();
  }
  return ours;
}

// What tells our decoding of the stream apart from the plain decoder's, for
// each way of feeding it (0: byte requests; else a lent buffer of that
// size); empty when nothing does.
inline std::string differences_from_plain(std::span<const uint8_t> stream, uint32_t unpacked_size,
                                          std::initializer_list<size_t> feeds) {
  const baseline::PlainDecoding plain = baseline::plain_decode_bytes(stream, unpacked_size);
  std::string found;
  for (const size_t feed : feeds) {
    const OurDecoding ours = decode_ours(stream, unpacked_size, feed);
    const std::string how = feed == 0 ? "byte requests" : "a lent buffer of " + std::to_string(feed);
    if (ours.output != plain.output) {
      size_t at = 0;
      while (at < ours.output.size() && at < plain.output.size() && ours.output[at] == plain.output[at]) ++at;
      found += how + ": " + std::to_string(ours.output.size()) + " bytes out, plain " +
               std::to_string(plain.output.size()) + ", first difference at " + std::to_string(at) + "\n";
    }
    if (ours.result.output_count != ours.output.size()) found += how + ": output_count is not the output\n";
    if (ours.stream_bytes_taken != plain.stream_bytes_read) {
      found += how + ": stopped after " + std::to_string(ours.stream_bytes_taken) +
               " stream bytes, plain after " + std::to_string(plain.stream_bytes_read) + "\n";
    }
    if (ours.result.stream_left != stream.size() - ours.stream_bytes_taken) {
      found += how + ": stream_left is not what was left\n";
    }
  }
  return found;
}

}  // namespace archive_testing
