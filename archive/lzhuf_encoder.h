#pragma once
// The two halves of the packer: a greedy longest-match parse over the whole
// ring, and the coder that writes a parse as an LZHUF bit stream. lzhuf_encode
// (archive/pack.h) runs both in one pass; they are apart so that any parse,
// such as one made by hand in a test, can be coded.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace lzhuf {

// One step of a parse: a literal byte, or a match of 3 to 60 bytes that
// starts distance + 1 bytes before the current ring position.
struct Token {
  uint16_t length = 1;  // 1 for a literal
  uint16_t distance = 0;
  uint8_t literal = 0;

  static Token make_literal(uint8_t byte) { return Token{1, 0, byte}; }
  static Token make_match(int length, int distance) {
    return Token{static_cast<uint16_t>(length), static_cast<uint16_t>(distance), 0};
  }
  bool is_match() const { return length > 1; }
  friend bool operator==(const Token&, const Token&) = default;
};

// The greedy parse: at each position the longest match within the last 4096
// bytes (the preset spaces before the data count as written), the nearest
// of equally long ones; a literal where no match of 3 or more exists.
std::vector<Token> greedy_parse(std::span<const uint8_t> data);

// The bit stream of a parse.
std::vector<uint8_t> code_tokens(std::span<const Token> tokens);

// The packer for data of any size in pieces: the greedy parse coded as it
// goes, the bit stream handed to the sink in pieces, memory the same
// whatever the size. The stream is the one lzhuf_encode makes of all the
// pieces together. write throws std::length_error once the data passes
// 4 GiB - 8 KiB; the sink may throw to stop.
class StreamEncoder {
 public:
  using Sink = std::function<void(const uint8_t* bytes, size_t count)>;
  explicit StreamEncoder(Sink sink);
  ~StreamEncoder();
  StreamEncoder(const StreamEncoder&) = delete;
  StreamEncoder& operator=(const StreamEncoder&) = delete;

  void write(std::span<const uint8_t> data);
  // Codes what is left and hands the last of the stream to the sink.
  void finish();

  uint64_t input_bytes() const;
  uint64_t output_bytes() const;  // the stream's bytes so far, handed over or not

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lzhuf
