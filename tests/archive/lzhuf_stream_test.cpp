// LZHUF streams: a stream worked out by hand, the packer's streams decoded,
// the packer's parse held to a plain greedy search, and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/lzhuf_decoder.h"
#include "archive/lzhuf_encoder.h"
#include "archive/lzhuf_model.h"
#include "archive/pack.h"
#include "tests/archive/archive_test_support.h"

namespace {

using namespace archive_testing;
using lzhuf::Token;

// The initial tree pairs nodes in index order: node j >= 314 has the
// children 2(j - 314) and 2(j - 314) + 1, so the parent of node n is
// 314 + n / 2, and a code is read from the root down, 1 for an odd node.
// Counts at the start: leaves 1; nodes 314-470 2; 471-548 4; 549 6;
// 550-587 8; 588 10; 589-607 16; 608 26; 609-617 32; 618 58; 619-622 64;
// 623 122; 624 128; 625 186; root 314.
//
// 1. Symbol 313 (a match of 60): leaf 313, up 470 549 588 608 618 623 625
//    626: bits 1 1 0 0 0 1 0 1. Its update swaps nothing (2 is not above
//    node 314's 2, 3 not above 4, 7 not above 8, and so on up).
// 2. Distance 1000 = 15 * 64 + 40: upper 15 lies in the 6-bit codes that
//    start at 100100 for 12, so 100111; then 40 as 101000. The match copies
//    60 of the preset spaces.
// 3. Symbol 65 ('A'): leaf 65, up 346 487 557 592 610 619 623 625 626:
//    bits 1 1 1 0 0 1 1 0 1. Its update moves leaf 65 to node 312 (the last
//    count-1 node, 313 counts 2 now); no swap above it.
// 4. Symbol 256 (a match of 3): leaf 256, up 442 535 581 604 616 622 625
//    626: bits 1 0 0 0 1 1 0 0. Distance 0: 000 then 000000: "AAA" from
//    the 'A' just written. The update moves leaf 256 to node 311.
// 5. Symbol 257 (a match of 4): still node 257, the sibling of node 256:
//    bits 1 0 0 0 1 1 0 1. Distance 4: 000 000100, so the copy starts at
//    ring position 4 - 4 - 1 = 4095, the last of the 60 spaces of the first
//    match, and wraps to position 0: " AAA".
//
// 11000101 100111101000 111001101 10001100 000000000 10001101 000000100 +0
const std::vector<uint8_t> kHandStream = {0xC5, 0x9E, 0x8E, 0x6C, 0x60, 0x02, 0x34, 0x08};
const std::string kHandOutput = std::string(60, ' ') + "A" + "AAA" + " AAA";

TEST(LzhufStream, HandBuiltStreamDecodes) {
  lzhuf::DecodeResult result;
  size_t requested = 0;
  const auto out = decode_stream(kHandStream, static_cast<uint32_t>(kHandOutput.size()), &result, &requested);
  EXPECT_EQ(std::string(out.begin(), out.end()), kHandOutput);
  EXPECT_EQ(requested, kHandStream.size());
  EXPECT_EQ(result.stream_left, 0u);
  EXPECT_EQ(result.stream_unused, 0u);
  EXPECT_FALSE(result.used_past_stream);
}

TEST(LzhufStream, HandBuiltParseCodesToTheHandBuiltStream) {
  const std::vector<Token> parse = {Token::make_match(60, 1000), Token::make_literal('A'),
                                    Token::make_match(3, 0), Token::make_match(4, 4)};
  EXPECT_EQ(lzhuf::code_tokens(parse), kHandStream);
}

TEST(LzhufStream, PackerStreamsWorkedOutByHand) {
  struct Case {
    const char* what;
    std::string data;
    std::vector<uint8_t> stream;
  };
  const Case cases[] = {
      // Symbol 65 from the fresh tree: 111001101, padded with zeros.
      {"one byte", "A", {0xE6, 0x80}},
      // The second 'A' has moved to node 313: 11000101.
      {"two bytes", "AA", {0xE6, 0xE2, 0x80}},
      // One match of 60 at distance 0 into the preset spaces: 11000101 000 000000.
      {"sixty spaces", std::string(60, ' '), {0xC5, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lzhuf_encode(bytes_of(c.data)), c.stream) << c.what;
  }
}

// ---- The packer's streams decode ----

struct RoundTrip {
  const char* what;
  std::vector<uint8_t> data;
};

std::vector<RoundTrip> round_trips() {
  std::vector<RoundTrip> cases;
  cases.push_back({"one byte", bytes_of("x")});
  cases.push_back({"two bytes", bytes_of("\x00\xff")});
  cases.push_back({"starts with spaces", bytes_of("      begins with spaces, then   more   spaces")});
  cases.push_back({"only spaces, several matches", std::vector<uint8_t>(500, ' ')});
  cases.push_back({"distance-0 runs", bytes_of(std::string(300, 'z') + "q" + std::string(61, '\0') + "end")});
  std::vector<uint8_t> all_values;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) all_values.push_back(static_cast<uint8_t>(b));
  }
  cases.push_back({"every byte value", all_values});
  cases.push_back({"text, ring wraps many times", text_like(50000, 1)});
  cases.push_back({"records", records_like(40000, 2)});
  // A block repeated one ring later: matches at the longest distance, 4095.
  std::vector<uint8_t> repeated = random_bytes(lzhuf::kRingSize, 3);
  repeated.insert(repeated.end(), repeated.begin(), repeated.end());
  cases.push_back({"block repeated a ring later", repeated});
  // Literals all the way: the root count passes 0x8000 three times.
  cases.push_back({"noise, tree rebuilds", random_bytes(110000, 4)});
  return cases;
}

TEST(LzhufStream, PackerStreamsDecodeToTheirInput) {
  for (const RoundTrip& c : round_trips()) {
    const std::vector<uint8_t> stream = lzhuf_encode(c.data);
    lzhuf::DecodeResult result;
    size_t requested = 0;
    const auto out = decode_stream(stream, static_cast<uint32_t>(c.data.size()), &result, &requested);
    EXPECT_TRUE(out == c.data) << c.what << ": " << out.size() << " bytes out of " << c.data.size();
    EXPECT_EQ(result.output_count, c.data.size()) << c.what;
    // A well-formed stream is taken whole, and not a byte more.
    EXPECT_EQ(requested, stream.size()) << c.what;
    EXPECT_EQ(result.stream_left, 0u) << c.what;
    EXPECT_EQ(result.stream_unused, 0u) << c.what;
    EXPECT_FALSE(result.used_past_stream) << c.what;
  }
}

// The cases above reach what they are named for.
TEST(LzhufStream, RoundTripCasesReachTheirEdges) {
  auto has = [](const std::vector<Token>& tokens, auto wanted) {
    return std::any_of(tokens.begin(), tokens.end(), wanted);
  };
  const auto cases = round_trips();
  auto parse_of = [&](std::string_view what) {
    for (const RoundTrip& c : cases) {
      if (what == c.what) return lzhuf::greedy_parse(c.data);
    }
    ADD_FAILURE() << "no case " << what;
    return std::vector<Token>{};
  };

  const auto spaces = parse_of("starts with spaces");
  ASSERT_FALSE(spaces.empty());
  EXPECT_TRUE(spaces[0].is_match()) << "the first token matches the preset spaces";
  EXPECT_EQ(spaces[0].length, 6);

  EXPECT_TRUE(has(parse_of("distance-0 runs"),
                  [](const Token& t) { return t.is_match() && t.distance == 0 && t.length == 60; }));
  EXPECT_TRUE(has(parse_of("block repeated a ring later"),
                  [](const Token& t) { return t.is_match() && t.distance == 4095; }));

  const auto noise = parse_of("noise, tree rebuilds");
  EXPECT_GT(noise.size(), 3u * (lzhuf::kRebuildCount - lzhuf::kSymbolCount));
}

// Any parse, not only the packer's, decodes to the bytes it describes.
TEST(LzhufStream, RandomParsesDecodeToWhatTheyDescribe) {
  std::mt19937 generator(99);
  for (int round = 0; round < 20; ++round) {
    // What the ring holds as the decoder sees it: the preset spaces, and
    // nothing read from the positions that are not preset.
    std::vector<uint8_t> text(lzhuf::kRingStart, ' ');
    std::vector<Token> tokens;
    const size_t size = 1000 + generator() % 20000;
    while (text.size() - lzhuf::kRingStart < size) {
      const size_t pos = text.size();
      if (generator() % 3 == 0) {
        const uint8_t byte = static_cast<uint8_t>(generator());
        tokens.push_back(Token::make_literal(byte));
        text.push_back(byte);
      } else {
        const int length = 3 + static_cast<int>(generator() % 58);
        const size_t reach = std::min<size_t>(pos, lzhuf::kRingSize);
        const int distance = static_cast<int>(generator() % reach);
        tokens.push_back(Token::make_match(length, distance));
        const size_t start = pos - distance - 1;
        for (int k = 0; k < length; ++k) text.push_back(text[start + k]);
      }
    }
    const std::vector<uint8_t> expected(text.begin() + lzhuf::kRingStart, text.end());
    const auto stream = lzhuf::code_tokens(tokens);
    const auto out = decode_stream(stream, static_cast<uint32_t>(expected.size()));
    ASSERT_TRUE(out == expected) << "round " << round;
  }
}

// ---- The packer's parse is the greedy longest-match parse ----

// Every position of the last ring looked at, the preset spaces included.
std::vector<Token> plain_greedy_parse(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> text(lzhuf::kRingStart, ' ');
  text.insert(text.end(), data.begin(), data.end());
  std::vector<Token> tokens;
  size_t pos = lzhuf::kRingStart;
  while (pos < text.size()) {
    const size_t most = std::min<size_t>(lzhuf::kMaxMatch, text.size() - pos);
    size_t best_length = 0;
    size_t best_start = 0;
    const size_t oldest = pos >= lzhuf::kRingSize ? pos - lzhuf::kRingSize : 0;
    for (size_t start = pos; start-- > oldest;) {
      size_t length = 0;
      while (length < most && text[start + length] == text[pos + length]) ++length;
      if (length > best_length) {
        best_length = length;
        best_start = start;
      }
    }
    if (best_length >= static_cast<size_t>(lzhuf::kMinMatch)) {
      tokens.push_back(
          Token::make_match(static_cast<int>(best_length), static_cast<int>(pos - best_start - 1)));
      pos += best_length;
    } else {
      tokens.push_back(Token::make_literal(text[pos]));
      ++pos;
    }
  }
  return tokens;
}

TEST(LzhufStream, PackerParseIsTheGreedyLongestMatchParse) {
  // Past the packer's window of 64 KiB, which moves several times; each
  // match is a ring back, at the edge of what the window keeps.
  std::vector<uint8_t> far_repeats;
  const auto block = random_bytes(4000, 23);
  while (far_repeats.size() < 150000) far_repeats.insert(far_repeats.end(), block.begin(), block.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> mixed = text_like(3000, 5);
  const auto noise = random_bytes(2500, 6);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  const auto records = records_like(3000, 7);
  mixed.insert(mixed.end(), records.begin(), records.end());
  mixed.insert(mixed.end(), mixed.begin() + 100, mixed.begin() + 900);
  // Few distinct bytes: every short string is everywhere in the ring.
  std::vector<uint8_t> two_values = random_bytes(7000, 16);
  for (auto& byte : two_values) byte = 'a' + (byte & 1);
  std::vector<uint8_t> four_values = random_bytes(7000, 17);
  for (auto& byte : four_values) byte &= 3;
  std::vector<uint8_t> runs;
  std::mt19937 generator(18);
  while (runs.size() < 7000) {
    runs.insert(runs.end(), 20 + generator() % 40, 'r');
    runs.push_back(static_cast<uint8_t>('0' + generator() % 4));
  }
  const Case cases[] = {
      {"text", text_like(9000, 8)},
      {"spaces and text", bytes_of(std::string(70, ' ') + "x" + std::string(3, ' ') + "abc   abc")},
      {"mixed, full ring", mixed},
      {"two byte values", two_values},
      {"four byte values", four_values},
      {"long runs with a mark", runs},
      {"a block of 4000 bytes over and over", far_repeats},
  };
  for (const Case& c : cases) {
    const auto ours = lzhuf::greedy_parse(c.data);
    const auto plain = plain_greedy_parse(c.data);
    EXPECT_EQ(ours.size(), plain.size()) << c.what;
    EXPECT_TRUE(ours == plain) << c.what;
    EXPECT_EQ(lzhuf_encode(c.data), lzhuf::code_tokens(plain)) << c.what;
  }
}

// ---- Edges of the stream ----

TEST(LzhufStream, LastMatchPastUnpackedSizeIsWrittenWhole) {
  const auto data = bytes_of("abcabcabcabc");  // a b c, then a match of 9
  const auto tokens = lzhuf::greedy_parse(data);
  ASSERT_EQ(tokens.size(), 4u);
  ASSERT_EQ(tokens[3], Token::make_match(9, 2));
  lzhuf::DecodeResult result;
  const auto out = decode_stream(lzhuf_encode(data), 5, &result);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcabcabcabc");
  EXPECT_EQ(result.output_count, 12u);
}

TEST(LzhufStream, UnpackedSizeEndsTheStreamBeforeItsLastSymbols) {
  const auto data = text_like(20000, 9);
  const auto out = decode_stream(lzhuf_encode(data), 1000);
  ASSERT_GE(out.size(), 1000u);
  EXPECT_LT(out.size(), 1000u + lzhuf::kMaxMatch);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
}

TEST(LzhufStream, BytesAfterTheLastCodeAreCountedAsUnused) {
  const auto data = text_like(5000, 15);
  auto stream = lzhuf_encode(data);
  stream.insert(stream.end(), {0x11, 0x22, 0x33});
  lzhuf::DecodeResult result;
  size_t requested = 0;
  const auto out = decode_stream(stream, static_cast<uint32_t>(data.size()), &result, &requested);
  EXPECT_TRUE(out == data);
  EXPECT_EQ(result.stream_unused, 3u);
  // The look-ahead took the first of them from the source.
  EXPECT_EQ(result.stream_left, 2u);
  EXPECT_EQ(requested, stream.size() - 2);
  EXPECT_FALSE(result.used_past_stream);
}

// ---- Damaged streams end, within their bounds ----

TEST(LzhufStream, TruncatedStreamsEndAtUnpackedSize) {
  const auto data = text_like(30000, 10);
  const auto stream = lzhuf_encode(data);
  for (size_t kept : {size_t{0}, size_t{1}, stream.size() / 3, stream.size() - 1}) {
    const std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(kept));
    lzhuf::DecodeResult result;
    size_t requested = 0;
    const auto out = decode_stream(cut, static_cast<uint32_t>(data.size()), &result, &requested);
    EXPECT_GE(out.size(), data.size()) << kept;
    EXPECT_LT(out.size(), data.size() + lzhuf::kMaxMatch) << kept;
    EXPECT_EQ(requested, kept) << "never asks past packed_size";
    EXPECT_TRUE(result.used_past_stream) << kept;
    // What came before the cut is still right.
    const size_t sure = kept / 2;
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<ptrdiff_t>(std::min(sure, data.size())),
                           out.begin()))
        << kept;
  }
}

TEST(LzhufStream, GarbageStreamsEnd) {
  std::mt19937 generator(12);
  for (int round = 0; round < 50; ++round) {
    const auto garbage = random_bytes(generator() % 3000, static_cast<uint32_t>(round));
    const uint32_t unpacked = generator() % 200000;
    lzhuf::DecodeResult result;
    const auto out = decode_stream(garbage, unpacked, &result);
    EXPECT_GE(out.size(), unpacked);
    EXPECT_LT(out.size(), size_t{unpacked} + lzhuf::kMaxMatch);
  }
}

TEST(LzhufStream, StopPastStreamEndsSoonAfterTheStreamRunsOut) {
  const auto data = text_like(30000, 13);
  auto stream = lzhuf_encode(data);
  stream.resize(stream.size() / 4);
  MemorySource source(stream);
  PackedSource pull = [&source](uint8_t* dest, uint16_t n) { return source(dest, n); };
  lzhuf::Decoder decoder;
  std::vector<uint8_t> out;
  const auto result = decoder.decode(
      pull, static_cast<uint32_t>(stream.size()), 0xFFFFFFFFu,
      [&](const uint8_t* bytes, size_t count) {
        out.insert(out.end(), bytes, bytes + count);
        return true;
      },
      true);
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.used_past_stream);
  EXPECT_LT(out.size(), data.size());
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(out.size() / 2), data.begin()));
}

TEST(LzhufStream, SinkCanStopTheDecoding) {
  const auto data = text_like(30000, 14);
  const auto stream = lzhuf_encode(data);
  MemorySource source(stream);
  PackedSource pull = [&source](uint8_t* dest, uint16_t n) { return source(dest, n); };
  lzhuf::Decoder decoder;
  int calls = 0;
  const auto result =
      decoder.decode(pull, static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(data.size()),
                     [&](const uint8_t*, size_t) { return ++calls < 2; });
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(calls, 2);
  EXPECT_LT(source.requested(), stream.size());
}

}  // namespace
