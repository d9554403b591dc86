#include "archive/pack.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "archive/lzhuf_encoder.h"
#include "archive/lzhuf_model.h"
#include "archive/packed_file.h"

namespace lzhuf {

namespace {

// ---- Coding ----

// The distance's upper 6 bits as a canonical prefix code: how many values
// get a code of each length from 3 to 8 bits, in order of value.
constexpr int kShortestPositionCode = 3;
constexpr int kPositionCodesPerLength[] = {1, 3, 8, 12, 24, 16};

struct PositionCodes {
  std::array<uint8_t, kDistanceHighCount> code{};
  std::array<uint8_t, kDistanceHighCount> length{};
};

constexpr PositionCodes make_position_codes() {
  PositionCodes codes;
  unsigned next_code = 0;
  int value = 0;
  int length = kShortestPositionCode;
  for (int count : kPositionCodesPerLength) {
    for (int i = 0; i < count; ++i, ++value) {
      codes.code[value] = static_cast<uint8_t>(next_code++);
      codes.length[value] = static_cast<uint8_t>(length);
    }
    next_code <<= 1;
    ++length;
  }
  return codes;
}

constexpr PositionCodes kPositionCodes = make_position_codes();
static_assert(kPositionCodes.code[63] == 0xFF && kPositionCodes.length[63] == 8);
static_assert(kPositionCodes.code[12] == 0x24 && kPositionCodes.length[12] == 6);

// Packs codes into bytes, most significant bit first; the last byte is
// completed with zero bits.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  void put_bits(unsigned value, int count) {  // count <= 16
    pending_ = (pending_ << count) | (value & ((1u << count) - 1));
    pending_count_ += count;
    while (pending_count_ >= 8) {
      pending_count_ -= 8;
      out_.push_back(static_cast<uint8_t>(pending_ >> pending_count_));
    }
    pending_ &= (1u << pending_count_) - 1;
  }

  void finish() {
    if (pending_count_ > 0) out_.push_back(static_cast<uint8_t>(pending_ << (8 - pending_count_)));
    pending_ = 0;
    pending_count_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint32_t pending_ = 0;
  int pending_count_ = 0;
};

class Coder {
 public:
  explicit Coder(std::vector<uint8_t>& out) : bits_(out) { tree_.init(); }

  void put(const Token& token) {
    if (token.is_match()) {
      put_symbol(match_symbol(token.length));
      put_position(token.distance);
    } else {
      put_symbol(token.literal);
    }
  }

  void finish() { bits_.finish(); }

 private:
  // A symbol's code is the path from the root to its leaf: 0 for a first
  // child (even node), 1 for a second (odd node). Gathered leaf upwards,
  // written root first.
  void put_symbol(int symbol) {
    uint8_t path[kNodeCount];
    int depth = 0;
    for (unsigned node = tree_.leaf_of(symbol); node != kRoot; node = tree_.node_parent[node]) {
      path[depth++] = static_cast<uint8_t>(node & 1);
    }
    while (depth > 0) bits_.put_bits(path[--depth], 1);
    tree_.update(symbol);
  }

  void put_position(unsigned distance) {
    const unsigned high = distance >> kDistanceLowBits;
    bits_.put_bits(kPositionCodes.code[high], kPositionCodes.length[high]);
    bits_.put_bits(distance, kDistanceLowBits);
  }

  Tree tree_;
  BitWriter bits_;
};

// ---- Parsing ----

// The text as the ring sees it: kRingStart preset spaces, then the data.
// Positions are indexes into it; the data starts at kRingStart.
std::vector<uint8_t> ring_view(std::span<const uint8_t> data) {
  std::vector<uint8_t> text(kRingStart + data.size(), kRingFill);
  std::copy(data.begin(), data.end(), text.begin() + kRingStart);
  return text;
}

struct Match {
  int length = 0;
  int64_t start = 0;
};

// Hash chains over every 3-byte string in the ring: each position links to
// the previous one with the same hash, so a search visits only candidates
// that can match, nearest first.
class MatchFinder {
 public:
  explicit MatchFinder(const std::vector<uint8_t>& text)
      : text_(text.data()), end_(static_cast<int64_t>(text.size())), head_(kHashSize, kNone) {}

  void insert(int64_t pos) {
    if (pos + kMinMatch > end_) return;  // too close to the end to start a match
    const unsigned h = hash(pos);
    prev_[pos & kRingMask] = head_[h];
    head_[h] = pos;
  }

  // The longest match for the bytes at pos among the positions inserted so
  // far that are at most a ring behind it; the nearest wins a tie.
  Match longest(int64_t pos) const {
    Match best;
    const int max_length = static_cast<int>(std::min<int64_t>(kMaxMatch, end_ - pos));
    if (max_length < kMinMatch) return best;
    const int64_t oldest = pos - kRingSize;
    const uint8_t* want = text_ + pos;
    int best_length = kThreshold;
    for (int64_t cand = head_[hash(pos)]; cand >= 0 && cand >= oldest; cand = prev_[cand & kRingMask]) {
      const uint8_t* have = text_ + cand;
      if (have[best_length] != want[best_length]) continue;  // cannot beat the best
      int length = 0;
      while (length < max_length && have[length] == want[length]) ++length;
      if (length > best_length) {
        best_length = length;
        best.length = length;
        best.start = cand;
        if (length == max_length) break;
      }
    }
    return best;
  }

 private:
  static constexpr int kHashBits = 14;
  static constexpr size_t kHashSize = size_t{1} << kHashBits;
  static constexpr int64_t kNone = -1;

  unsigned hash(int64_t pos) const {
    const uint32_t key = text_[pos] | static_cast<uint32_t>(text_[pos + 1]) << 8 |
                         static_cast<uint32_t>(text_[pos + 2]) << 16;
    return (key * 2654435761u) >> (32 - kHashBits);
  }

  const uint8_t* text_;
  int64_t end_;
  std::vector<int64_t> head_;
  std::array<int64_t, kRingSize> prev_{};
};

// Runs the greedy parse, handing each token to emit.
template <class Emit>
void parse(std::span<const uint8_t> data, Emit&& emit) {
  const std::vector<uint8_t> text = ring_view(data);
  auto finder = std::make_unique<MatchFinder>(text);
  // Of the preset spaces only the last kMaxMatch positions can give a
  // longest nearest match; every earlier one is farther and matches no more.
  for (int64_t pos = kRingStart - kMaxMatch; pos < kRingStart; ++pos) finder->insert(pos);

  const int64_t end = static_cast<int64_t>(text.size());
  int64_t pos = kRingStart;
  while (pos < end) {
    const Match match = finder->longest(pos);
    if (match.length >= kMinMatch) {
      emit(Token::make_match(match.length, static_cast<int>(pos - match.start - 1)));
      for (int i = 0; i < match.length; ++i) finder->insert(pos + i);
      pos += match.length;
    } else {
      emit(Token::make_literal(text[pos]));
      finder->insert(pos);
      ++pos;
    }
  }
}

}  // namespace

std::vector<Token> greedy_parse(std::span<const uint8_t> data) {
  std::vector<Token> tokens;
  parse(data, [&](const Token& token) { tokens.push_back(token); });
  return tokens;
}

std::vector<uint8_t> code_tokens(std::span<const Token> tokens) {
  std::vector<uint8_t> stream;
  auto coder = std::make_unique<Coder>(stream);
  for (const Token& token : tokens) coder->put(token);
  coder->finish();
  return stream;
}

}  // namespace lzhuf

std::vector<uint8_t> lzhuf_encode(std::span<const uint8_t> data) {
  std::vector<uint8_t> stream;
  stream.reserve(data.size() / 2 + 16);
  auto coder = std::make_unique<lzhuf::Coder>(stream);
  lzhuf::parse(data, [&](const lzhuf::Token& token) { coder->put(token); });
  coder->finish();
  return stream;
}

std::vector<uint8_t> pack_member(std::string_view name, std::span<const uint8_t> data) {
  if (name.size() > 0xFFFF) throw std::length_error("stored name longer than 65535 bytes");
  if (data.size() > 0xFFFFFFFFu) throw std::length_error("file longer than 4 GiB - 1");

  std::vector<uint8_t> stream;
  if (!data.empty()) stream = lzhuf_encode(data);
  if (stream.size() > 0xFFFFFFFFu) throw std::length_error("packed stream longer than 4 GiB - 1");

  packed_file::Header header;
  header.unpacked_size = static_cast<uint32_t>(data.size());
  header.packed_size = static_cast<uint32_t>(stream.size());
  header.name_length = static_cast<uint16_t>(name.size());

  std::vector<uint8_t> member(packed_file::kHeaderSize + name.size() + stream.size());
  packed_file::write_header(header, member.data());
  std::copy(name.begin(), name.end(), member.begin() + packed_file::kHeaderSize);
  std::copy(stream.begin(), stream.end(), member.begin() + packed_file::kHeaderSize + static_cast<ptrdiff_t>(name.size()));
  return member;
}
