#pragma once
// The inputs behind fixtures/published_lzhuf: each one is made here from
// fixed seeds, so that only the streams that the published LZHUF program
// made of them are kept as files. Changing any byte these functions make
// invalidates those streams (the test then fails on the length or the
// bytes); see fixtures/published_lzhuf/README.md for how they were made.
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/xorshift.h"

namespace published_lzhuf {

using Generator = testing_support::Xorshift32;

inline void append(std::vector<uint8_t>& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// Lines of words and numbers ending in CR LF, like the product's text files.
inline std::vector<uint8_t> text(size_t size, uint32_t seed) {
  static constexpr std::string_view kWords[] = {
      "the",  "airport", "runway", "tower", "approach",  "DENVER", "elevation", "north", "east", "of",
      "INTL", "36L/18R", "ILS",    "VOR",   "frequency", "and",    "scenery",   "FS5",   "for",  "MUNICIPAL"};
  Generator generator(seed);
  std::vector<uint8_t> bytes;
  size_t line_start = 0;
  while (bytes.size() < size) {
    append(bytes, kWords[generator.below(std::size(kWords))]);
    if (generator.below(6) == 0) append(bytes, " " + std::to_string(generator.below(100000)));
    if (bytes.size() - line_start > 40 + generator.below(30)) {
      append(bytes, "\r\n");
      line_start = bytes.size();
    } else {
      bytes.push_back(' ');
    }
  }
  bytes.resize(size);
  return bytes;
}

// Fixed-size records with small counters and flags, like a scenery file.
inline std::vector<uint8_t> records(size_t size, uint32_t seed) {
  Generator generator(seed);
  std::vector<uint8_t> bytes;
  for (uint32_t record = 0; bytes.size() < size; ++record) {
    const uint8_t fields[] = {0x10,
                              0x00,
                              static_cast<uint8_t>(record),
                              static_cast<uint8_t>(record >> 8),
                              static_cast<uint8_t>(generator.below(4)),
                              0xFF,
                              0xFF,
                              0x00};
    bytes.insert(bytes.end(), std::begin(fields), std::end(fields));
  }
  bytes.resize(size);
  return bytes;
}

inline std::vector<uint8_t> noise(size_t size, uint32_t seed) {
  Generator generator(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(generator.next() >> 24);
  return bytes;
}

// A file that begins with spaces: its first symbol can be a match into the
// spaces that the ring starts with.
inline std::vector<uint8_t> leading_spaces() {
  std::vector<uint8_t> bytes(150, ' ');
  append(bytes, "indented\r\n      more indented\r\n");
  const auto body = text(1500, 11);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Runs of one byte (matches at distance 0, up to the longest of 60 and
// beyond) and of two bytes (distance 1), of many lengths.
inline std::vector<uint8_t> runs() {
  std::vector<uint8_t> bytes;
  const uint8_t run_bytes[] = {'a', 0x00, 0xFF, ' ', 'Z', 0x80};
  const size_t lengths[] = {1, 2, 3, 4, 5, 59, 60, 61, 62, 119, 120, 121, 200, 1000};
  for (uint8_t byte : run_bytes) {
    for (size_t length : lengths) {
      bytes.insert(bytes.end(), length, byte);
      bytes.push_back('.');
    }
  }
  for (size_t length : lengths) {
    for (size_t i = 0; i < length; ++i) append(bytes, "ab");
    bytes.push_back('\n');
  }
  return bytes;
}

// Blocks of noise repeated across more than the ring's 4096 bytes, with a
// few bytes changed in each copy, so that matches reach far back and their
// sources run through the ring's end.
inline std::vector<uint8_t> ring_wrap() {
  const auto block = noise(3000, 21);
  std::vector<uint8_t> bytes;
  Generator generator(22);
  for (int copy = 0; copy < 5; ++copy) {
    std::vector<uint8_t> changed = block;
    for (int i = 0; i < 40; ++i) changed[generator.below(changed.size())] ^= 0x5A;
    bytes.insert(bytes.end(), changed.begin(), changed.end());
  }
  return bytes;
}

// Enough symbols for the tree to be rebuilt at a root count of 0x8000 a
// few times: text, records and noise in turn.
inline std::vector<uint8_t> mixed(size_t size, uint32_t seed) {
  Generator generator(seed);
  std::vector<uint8_t> bytes;
  for (uint32_t part = 0; bytes.size() < size; ++part) {
    // One call each, in this order (arguments have no order of evaluation).
    const uint32_t length = generator.next();
    const uint32_t piece_seed = generator.next();
    std::vector<uint8_t> piece;
    switch (part % 3) {
      case 0: piece = text(1000 + length % 3000, piece_seed); break;
      case 1: piece = records(500 + length % 1500, piece_seed); break;
      default: piece = noise(50 + length % 300, piece_seed); break;
    }
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  bytes.resize(size);
  return bytes;
}

// Every byte value as a literal, then the same bytes again as matches.
inline std::vector<uint8_t> all_bytes() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  for (int i = 255; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(i));
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  return bytes;
}

struct Input {
  std::string name;  // the fixture file is <name>.lzh
  std::vector<uint8_t> data;
};

inline std::vector<Input> inputs() {
  return {
      {"empty", {}},
      {"one_byte", {'A'}},
      {"all_bytes", all_bytes()},
      {"text", text(6000, 1)},
      {"leading_spaces", leading_spaces()},
      {"runs", runs()},
      {"ring_wrap", ring_wrap()},
      {"mixed", mixed(300 * 1024, 31)},
  };
}

}  // namespace published_lzhuf
