// Our decoder against the plain one of the benchmarks' baseline: every
// output byte and the stream byte it stops at, on the packer's streams of
// many kinds of data, on the same streams damaged, and on random bytes, fed
// byte by byte and through lent buffers of several sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/pack.h"
#include "tests/archive/archive_test_support.h"
#include "tests/archive/plain_difference.h"
#include "tests/support/xorshift.h"

namespace {

using namespace archive_testing;
using Bytes = std::vector<uint8_t>;

struct Data {
  const char* what;
  Bytes bytes;
};

std::vector<Data> data_kinds() {
  Bytes two_letters = random_bytes(30000, 31);
  // The low bit of each random byte picks 'a' or 'b'.
  for (auto& byte : two_letters) byte = 'a' + (byte & 1);
  const std::string_view period = "a pattern that repeats\r\n";
  Bytes periodic;
  while (periodic.size() < 30000)
    periodic.push_back(static_cast<uint8_t>(period[periodic.size() % period.size()]));
  // Random bytes offer few matches, so 110000 of them code to far more symbols than the 32454 that
  // bring a new tree's root count from 314 to 0x8000, where it is rebuilt.
  return {
      {"zeros", Bytes(50000, 0)},
      {"random bytes, the tree rebuilt", random_bytes(110000, 32)},
      {"text", text_like(200000, 33)},
      {"binary records", records_like(100000, 34)},
      {"one byte", bytes_of("x")},
      {"100 bytes", text_like(100, 35)},
      {"empty", {}},
      {"two-letter alphabet", two_letters},
      {"periodic pattern", periodic},
  };
}

// Each entry changes its arguments in place, so it has to be given a stream of its own.
struct Damage {
  const char* what;
  // Changes the stream and the unpacked size that the decoder is asked for.
  std::function<void(Bytes& stream, uint32_t& unpacked_size)> apply;
};

const Damage kDamages[] = {
    {"as packed", [](Bytes&, uint32_t&) {}},
    {"cut to a third", [](Bytes& s, uint32_t&) { s.resize(s.size() / 3); }},
    {"cut to one byte", [](Bytes& s, uint32_t&) { s.resize(std::min<size_t>(s.size(), 1)); }},
    {"a bit flipped in the middle",
     [](Bytes& s, uint32_t&) {
       // The guard matters for a stream without bytes, where index 0 would lie outside the vector.
       if (!s.empty()) s[s.size() / 2] ^= 0x10;
     }},
    {"the second half noise",
     [](Bytes& s, uint32_t&) {
       // The noise has the rounded-up half, so it ends exactly at the stream's end: of 5 bytes, 3
       // are replaced from index 2 on.
       const Bytes noise = random_bytes(s.size() - s.size() / 2, 36);
       std::copy(noise.begin(), noise.end(), s.begin() + static_cast<ptrdiff_t>(s.size() / 2));
     }},
    {"bytes after the last code",
     [](Bytes& s, uint32_t&) {
       // The stream handed to the decoder grows with the noise, so the unpacked size is what has
       // to end the output.
       const Bytes noise = random_bytes(100, 37);
       s.insert(s.end(), noise.begin(), noise.end());
     }},
    {"unpacked size past the stream", [](Bytes&, uint32_t& u) { u = 2 * u + 5000; }},
    {"unpacked size short of the data", [](Bytes&, uint32_t& u) { u /= 3; }},
};

constexpr std::initializer_list<size_t> kFeeds = {0, 1, 7, 4096, 65535};

TEST(LzhufDifferential, PackedAndDamagedStreamsDecodeAsThePlainDecoderDoes) {
  for (const Data& data : data_kinds()) {
    for (const Damage& damage : kDamages) {
      // Encoded anew for each damage, so that one change never adds to another.
      Bytes stream = lzhuf_encode(data.bytes);
      auto unpacked_size = static_cast<uint32_t>(data.bytes.size());
      damage.apply(stream, unpacked_size);
      // One call tries all the feeds on the same stream; the streams here need not be valid, since
      // the two decoders are held to each other and not to the original data.
      EXPECT_EQ(differences_from_plain(stream, unpacked_size, kFeeds), "")
          << data.what << ", " << damage.what;
    }
  }
}

TEST(LzhufDifferential, RandomStreamsDecodeAsThePlainDecoderDoes) {
  // The fixed seed makes the rounds the same in every run, as long as the stream size is drawn
  // before the unpacked size.
  testing_support::Xorshift32 generator(38);
  for (int round = 0; round < 40; ++round) {
    const Bytes stream = random_bytes(generator.below(20000), 100 + static_cast<uint32_t>(round));
    // Drawn without regard to the stream's length, so the output asked for may end before the
    // stream does or reach far past it.
    const uint32_t unpacked_size = generator.below(300000);
    EXPECT_EQ(differences_from_plain(stream, unpacked_size, kFeeds), "")
        << "round " << round << ": " << stream.size() << " stream bytes, " << unpacked_size << " out";
  }
}

}  // namespace
