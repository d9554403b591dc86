#include "archive/lzhuf_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "archive/lzhuf_model.h"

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

  void put_bits(unsigned value, int count) {  // count <= 32
    pending_ = (pending_ << count) | (value & ((uint64_t{1} << count) - 1));
    pending_count_ += count;
    while (pending_count_ >= 8) {
      pending_count_ -= 8;
      out_.push_back(static_cast<uint8_t>(pending_ >> pending_count_));
    }
    pending_ &= (uint64_t{1} << pending_count_) - 1;
  }

  void finish() {
    if (pending_count_ > 0) out_.push_back(static_cast<uint8_t>(pending_ << (8 - pending_count_)));
    pending_ = 0;
    pending_count_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t pending_ = 0;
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
  // written root first, in one piece; the path then counts the symbol.
  void put_symbol(int symbol) {
    uint16_t up[Tree::kMaxDepth + 1];
    int depth = 0;
    for (unsigned node = tree_.leaf_of(symbol); node != kRoot; node = tree_.node_parent[node]) {
      up[depth++] = static_cast<uint16_t>(node);
    }
    uint16_t path[Tree::kMaxDepth + 1];
    path[0] = kRoot;
    unsigned code = 0;
    for (int i = 0; i < depth; ++i) {
      path[i + 1] = up[depth - 1 - i];
      code = (code << 1) | (path[i + 1] & 1u);
    }
    bits_.put_bits(code, depth);
    tree_.update(symbol, path, depth);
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

constexpr size_t kTextPadding = 64;

struct Match {
  int length = 0;
  int64_t start = 0;
};

// The text as the ring sees it: kRingStart preset spaces, then the data.
// Positions count from the start of the spaces; the data starts at
// kRingStart. The window holds the positions [base, end) in memory, the
// last ring's worth behind the parse and what has come in ahead of it,
// with padding after them so that hashing may load whole words near the
// end.
struct TextWindow {
  std::vector<uint8_t> bytes;
  int64_t base = 0;
  int64_t end = 0;  // one past the data that has come in
  const uint8_t* at(int64_t pos) const { return bytes.data() + (pos - base); }
};

// Hash chains over the strings of the ring, at several prefix lengths: the
// chain of level k links each position to the previous one whose first
// kPrefix[k] bytes hash alike, so it holds every position that matches at
// least that many bytes, nearest first. A search walks the 3-byte chain and
// moves to a longer level as soon as the best match so far means that
// every better one is in it. The search stays exact, and its chains stay
// short even in data of few distinct bytes, where 3-byte chains hold the
// whole ring.
class MatchFinder {
 public:
  // Positions are kept in 32 bits; 0 is never one (the first is kRingStart - kMaxMatch).
  static constexpr uint64_t kMaxText = 0xFFFFFFFFull;

  explicit MatchFinder(const TextWindow& text) : text_(text) {}

  void insert(int64_t pos) {
    const auto stored = static_cast<uint32_t>(pos);
    for (int level = 0; level < kLevels; ++level) {
      if (pos + kPrefix[level] > text_.end) return;  // too close to the end to match this long
      const unsigned h = hash(level, pos);
      prev_[level][pos & kRingMask] = head_[level][h];
      head_[level][h] = stored;
    }
  }

  // The longest match for the bytes at pos among the positions inserted so
  // far that are at most a ring behind it; the nearest wins a tie.
  Match longest(int64_t pos) const {
    Match best;
    const int max_length = static_cast<int>(std::min<int64_t>(kMaxMatch, text_.end - pos));
    if (max_length < kMinMatch) return best;
    const int64_t oldest = pos - kRingSize;
    const uint8_t* want = text_.at(pos);
    int best_length = kThreshold;
    int level = 0;
    uint32_t cand = head_[0][hash(0, pos)];
    while (cand != kNone && static_cast<int64_t>(cand) >= oldest) {
      const uint8_t* have = text_.at(cand);
      if (have[best_length] == want[best_length]) {  // else it cannot beat the best
        const int length = common_length(have, want, max_length);
        if (length > best_length) {
          best_length = length;
          best.length = length;
          best.start = cand;
          if (length == max_length) break;
          // Every longer match starts with best_length + 1 equal bytes.
          const int from = level;
          while (level + 1 < kLevels && kPrefix[level + 1] <= best_length + 1) ++level;
          if (level != from) {
            cand = head_[level][hash(level, pos)];
            continue;
          }
        }
      }
      cand = prev_[level][cand & kRingMask];
    }
    return best;
  }

 private:
  static constexpr int kLevels = 3;
  static constexpr int kPrefix[kLevels] = {kMinMatch, 6, 24};
  static constexpr int kHashBits = 13;
  static constexpr size_t kHashSize = size_t{1} << kHashBits;
  static constexpr uint32_t kNone = 0;
  static_assert(kPrefix[kLevels - 1] <= kMaxMatch);

  static uint64_t load(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }

  // How many bytes from the start a and b share, at most max_length;
  // compared a word at a time (the window's padding lets the last word
  // reach past its end).
  static int common_length(const uint8_t* a, const uint8_t* b, int max_length) {
    int length = 0;
    while (length < max_length) {
      const uint64_t differ = load(a + length) ^ load(b + length);
      if (differ != 0) {
        length += __builtin_ctzll(differ) / 8;
        break;
      }
      length += 8;
    }
    return length < max_length ? length : max_length;
  }

  // A hash of the first kPrefix[level] bytes at pos, taken a word at a time.
  unsigned hash(int level, int64_t pos) const {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    const uint8_t* p = text_.at(pos);
    const int prefix = kPrefix[level];
    uint64_t key = static_cast<uint64_t>(level);
    int i = 0;
    for (; i + 8 <= prefix; i += 8) key = (key ^ load(p + i)) * kMix;
    const int rest = prefix - i;
    if (rest > 0) key = (key ^ (load(p + i) & ((uint64_t{1} << (8 * rest)) - 1))) * kMix;
    return static_cast<unsigned>(key >> (64 - kHashBits));
  }

  const TextWindow& text_;
  std::array<std::array<uint32_t, kHashSize>, kLevels> head_{};
  std::array<std::array<uint32_t, kRingSize>, kLevels> prev_{};
};

// The greedy parse over data that comes in pieces. A position is parsed
// once the longest match and every hash it inserts can be known: when
// kLookahead bytes after it have come in, or at the end of the data. So
// the tokens are those of the whole data parsed at once, and memory stays
// one window whatever the data's size.
class Parser {
 public:
  using Emit = std::function<void(const Token&)>;

  explicit Parser(Emit emit) : emit_(std::move(emit)) {
    text_.bytes.assign(kWindowBytes + kTextPadding, 0);
    std::fill(text_.bytes.begin(), text_.bytes.begin() + kRingStart, kRingFill);
    text_.end = kRingStart;
    finder_ = std::make_unique<MatchFinder>(text_);
  }

  void add(std::span<const uint8_t> data) {
    if (data.size() > kMaxData - data_bytes()) throw std::length_error("data too long for the packer");
    while (!data.empty()) {
      if (text_.end - text_.base == static_cast<int64_t>(kWindowBytes)) slide();
      const size_t room = kWindowBytes - static_cast<size_t>(text_.end - text_.base);
      const size_t count = std::min(room, data.size());
      std::memcpy(text_.bytes.data() + (text_.end - text_.base), data.data(), count);
      text_.end += static_cast<int64_t>(count);
      data = data.subspan(count);
      parse(false);
    }
  }

  void finish() { parse(true); }
  uint64_t data_bytes() const { return static_cast<uint64_t>(text_.end - kRingStart); }

 private:
  static constexpr uint64_t kMaxData = 0xFFFFFFFFull - 8192;  // 4 GiB - 8 KiB, as pack.h says
  static_assert(kMaxData + kRingStart + kTextPadding <= MatchFinder::kMaxText);
  // A match reaches kMaxMatch bytes ahead, and each of its positions hashes
  // up to 24 bytes from there.
  static constexpr int64_t kLookahead = 2 * kMaxMatch + kTextPadding;
  static constexpr size_t kWindowBytes = size_t{1} << 16;
  static_assert(kWindowBytes > kRingSize + 2 * kLookahead);

  void parse(bool at_end) {
    if (!at_end && pos_ + kLookahead > text_.end) return;
    if (!spaces_inserted_) {
      // Of the preset spaces only the last kMaxMatch positions can give a
      // longest nearest match; every earlier one is farther and matches no
      // more. They hash what follows them, so they wait for it.
      for (int64_t pos = kRingStart - kMaxMatch; pos < kRingStart; ++pos) finder_->insert(pos);
      spaces_inserted_ = true;
    }
    while (pos_ < text_.end && (at_end || pos_ + kLookahead <= text_.end)) {
      const Match match = finder_->longest(pos_);
      if (match.length >= kMinMatch) {
        emit_(Token::make_match(match.length, static_cast<int>(pos_ - match.start - 1)));
        for (int i = 0; i < match.length; ++i) finder_->insert(pos_ + i);
        pos_ += match.length;
      } else {
        emit_(Token::make_literal(*text_.at(pos_)));
        finder_->insert(pos_);
        ++pos_;
      }
    }
  }

  // Keeps the last ring before the parse position (the only positions a
  // match may start at) and what lies ahead of it.
  void slide() {
    const int64_t keep_from = pos_ - kRingSize;
    const size_t kept = static_cast<size_t>(text_.end - keep_from);
    std::memmove(text_.bytes.data(), text_.at(keep_from), kept);
    text_.base = keep_from;
  }

  Emit emit_;
  TextWindow text_;
  std::unique_ptr<MatchFinder> finder_;
  int64_t pos_ = kRingStart;
  bool spaces_inserted_ = false;
};

}  // namespace

std::vector<Token> greedy_parse(std::span<const uint8_t> data) {
  std::vector<Token> tokens;
  Parser parser([&](const Token& token) { tokens.push_back(token); });
  parser.add(data);
  parser.finish();
  return tokens;
}

std::vector<uint8_t> code_tokens(std::span<const Token> tokens) {
  std::vector<uint8_t> stream;
  auto coder = std::make_unique<Coder>(stream);
  for (const Token& token : tokens) coder->put(token);
  coder->finish();
  return stream;
}

struct StreamEncoder::State {
  explicit State(Sink sink_to)
      : sink(std::move(sink_to)),
        coder(std::make_unique<Coder>(pending)),
        parser([this](const Token& token) { coder->put(token); }) {}

  void flush() {
    if (pending.empty()) return;
    sink(pending.data(), pending.size());
    output_bytes += pending.size();
    pending.clear();
  }

  Sink sink;
  std::vector<uint8_t> pending;  // stream bytes not yet handed to the sink
  std::unique_ptr<Coder> coder;
  Parser parser;
  uint64_t output_bytes = 0;
  bool finished = false;
};

StreamEncoder::StreamEncoder(Sink sink) : state_(std::make_unique<State>(std::move(sink))) {}
StreamEncoder::~StreamEncoder() = default;

void StreamEncoder::write(std::span<const uint8_t> data) {
  if (state_->finished) throw std::logic_error("StreamEncoder::write after finish");
  state_->parser.add(data);
  constexpr size_t kFlushBytes = size_t{1} << 16;
  if (state_->pending.size() >= kFlushBytes) state_->flush();
}

void StreamEncoder::finish() {
  if (state_->finished) return;
  state_->finished = true;
  state_->parser.finish();
  state_->coder->finish();
  state_->flush();
}

uint64_t StreamEncoder::input_bytes() const { return state_->parser.data_bytes(); }
uint64_t StreamEncoder::output_bytes() const { return state_->output_bytes + state_->pending.size(); }

}  // namespace lzhuf
