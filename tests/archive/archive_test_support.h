/*
 * Builds repeatable sample data and runs the LZHUF decoder over memory, so that a test can compare
 * decoded bytes with what it packed. The generators depend only on size and seed: the same pair
 * gives the same bytes, which lets a failing case be run again. Both decoding helpers wrap a
 * MemorySource in a pull function and gather the decoder's runs in a vector. decode_next expects a
 * member head in front of the stream, while decode_stream starts at the first code and takes the
 * whole span as the packed size.
 */
#pragma once
// Helpers of the archive tests: sample data and decoding in memory.
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/lzhuf_decoder.h"
#include "archive/packed_file.h"
#include "tests/support/memory_source.h"

namespace archive_testing {

inline std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<uint8_t> random_bytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(size);
  // One draw per byte, of which the low eight bits are kept.
  for (auto& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

// Words and numbers in lines, the kind of text that compresses well.
inline std::vector<uint8_t> text_like(size_t size, uint32_t seed) {
  static constexpr std::string_view kWords[] = {"runway", "airport", "DENVER", "elevation", "north", "east",
                                                "  ",     "\r\n",    "INTL",   "36L/18R",   "tower"};
  std::mt19937 generator(seed);
  std::string text;
  while (text.size() < size) {
    text += kWords[generator() % std::size(kWords)];
    text += ' ';
    // About one word in five is followed by a number with no blank after it, so the next word
    // joins on directly.
    if (generator() % 5 == 0) text += std::to_string(generator() % 100000);
  }
  // The loop adds whole words and overshoots, so the text is cut to the exact size, perhaps within
  // a word.
  text.resize(size);
  return bytes_of(text);
}

// Fixed-size records with small counters, like a scenery file.
inline std::vector<uint8_t> records_like(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes;
  for (uint32_t record = 0; bytes.size() < size; ++record) {
    // Eight bytes a record, with the record number low byte first: record 300 gives 0x2C, 0x01.
    // The number wraps after 65536 records.
    const uint8_t fields[] = {0x10,
                              0x00,
                              static_cast<uint8_t>(record),
                              static_cast<uint8_t>(record >> 8),
                              static_cast<uint8_t>(generator() % 4),
                              0xFF,
                              0xFF,
                              0x00};
    bytes.insert(bytes.end(), std::begin(fields), std::end(fields));
  }
  // Whole records overshoot too: size 20 makes three records, 24 bytes, and the last loses four.
  bytes.resize(size);
  return bytes;
}

struct Decoded {
  packed_file::MemberHead head;
  std::vector<uint8_t> data;
  lzhuf::DecodeResult result;
};

// Decodes the next member of source the way unpack_member does, into memory.
inline Decoded decode_next(MemorySource& source, bool stop_past_stream = false) {
  Decoded decoded;
  PackedSource pull = [&source](uint8_t* dest, uint16_t n) { return source(dest, n); };
  // The head has to be read first: it moves the source on to the stream and supplies both sizes
  // for the decoder.
  decoded.head = packed_file::read_member_head(pull);
  // A name that is not allowed or an empty member ends here, with data empty and no stream byte
  // pulled.
  if (decoded.head.name_check != packed_file::NameCheck::kAllowed || decoded.head.header.unpacked_size == 0) {
    return decoded;
  }
  lzhuf::Decoder decoder;
  decoded.result = decoder.decode(
      pull, decoded.head.header.packed_size, decoded.head.header.unpacked_size,
      [&](const uint8_t* bytes, size_t count) {
        decoded.data.insert(decoded.data.end(), bytes, bytes + count);
        return true;
      },
      stop_past_stream);
  return decoded;
}

// Decodes a bare stream.
inline std::vector<uint8_t> decode_stream(std::span<const uint8_t> stream, uint32_t unpacked_size,
                                          lzhuf::DecodeResult* result = nullptr,
                                          size_t* requested = nullptr) {
  MemorySource source(stream);
  PackedSource pull = [&source](uint8_t* dest, uint16_t n) { return source(dest, n); };
  std::vector<uint8_t> out;
  lzhuf::Decoder decoder;
  const lzhuf::DecodeResult got = decoder.decode(pull, static_cast<uint32_t>(stream.size()), unpacked_size,
                                                 [&](const uint8_t* bytes, size_t count) {
                                                   out.insert(out.end(), bytes, bytes + count);
                                                   return true;
                                                 });
  // Both out parameters are optional; a null pointer skips that report.
  if (result) *result = got;
  if (requested) *requested = source.requested();
  return out;
}

}  // namespace archive_testing
