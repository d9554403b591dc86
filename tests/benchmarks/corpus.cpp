/*
 * Makes sample bytes of three kinds, each drawn from a small pseudo-random generator seeded by the
 * caller. The three makers share one signature, so corpus_files can take them as function
 * pointers, cut each kind's share into files and give every file its own seed. corpus_bytes then
 * joins those files in their mixed order. Sizes are exact: the text and record makers run up to or
 * past the size asked for and cut off the surplus.
 */
#include "tests/benchmarks/corpus.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "tests/support/xorshift.h"

namespace bench {

namespace {

// The seed spread over the state, so that small seeds differ at once.
class Random : public testing_support::Xorshift32 {
 public:
  explicit Random(uint32_t seed) : Xorshift32(seed * 2654435761u + 0x9E3779B9u) {}
};

// Appends the low count bytes of value, least significant first. With count 2 the upper half is
// dropped, so the record counter in structured_data starts again at 0 after 65535.
void put_le(Bytes& out, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Bytes text_data(size_t size, uint32_t seed) {
  static constexpr std::string_view kNames[] = {
      "DENVER",    "INTL",   "MUNICIPAL", "COUNTY", "REGIONAL", "FIELD",    "AIRPARK",  "MEMORIAL",
      "SPRINGS",   "VALLEY", "LAKE",      "RANCH",  "HELIPORT", "SEAPLANE", "BASE",     "AIRPORT",
      "EXECUTIVE", "CITY",   "NORTH",     "SOUTH",  "EAST",     "WEST",     "MOUNTAIN", "RIVER"};
  static constexpr std::string_view kSurfaces[] = {"ASPH", "CONC", "TURF", "GRVL", "DIRT", "WATER"};
  Random random(seed);
  std::string text;
  text.reserve(size + 128);
  while (text.size() < size) {
    const uint32_t words = 1 + random.below(4);
    std::string line;
    for (uint32_t w = 0; w < words; ++w) {
      if (w > 0) line += ' ';
      line += kNames[random.below(std::size(kNames))];
    }
    // Pads the names to a fixed column and also cuts long ones: four nine-letter words with their
    // spaces make 39 characters, of which 32 stay.
    line.resize(32, ' ');
    char designator[8];
    std::snprintf(designator, sizeof designator, "K%c%c%c", 'A' + random.below(26), 'A' + random.below(26),
                  'A' + random.below(26));
    line += designator;
    char numbers[96];
    const int runway = 1 + static_cast<int>(random.below(18));
    std::snprintf(numbers, sizeof numbers, "  %2u.%04u -%3u.%04u %5u ft  %02d/%02d %5u %s\r\n",
                  25 + random.below(24), random.below(10000), 70 + random.below(55), random.below(10000),
                  random.below(9000), runway, runway + 18, 1000 + random.below(12000),
                  std::string(kSurfaces[random.below(std::size(kSurfaces))]).c_str());
    line += numbers;
    text += line;
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

Bytes structured_data(size_t size, uint32_t seed) {
  Random random(seed);
  Bytes out;
  out.reserve(size + 32);
  uint32_t east = 0x00400000u + random.below(0x10000);
  uint32_t north = 0x00200000u + random.below(0x10000);
  for (uint32_t record = 0; out.size() < size; ++record) {
    east += random.below(64);
    // The unsigned sum wraps, which makes this a signed step: a draw of 10 adds -14. Draws run
    // from 0 to 63, so north moves by -24 to 39 and drifts upward.
    north += random.below(64) - 24;
    put_le(out, 0x0010, 2);  // record kind
    put_le(out, record, 2);  // counter
    put_le(out, east, 4);
    put_le(out, north, 4);
    put_le(out, random.below(4000), 2);            // elevation
    put_le(out, random.below(8), 1);               // colour
    put_le(out, (record % 7 == 0) ? 0xFF : 0, 1);  // flag
    put_le(out, 0xFFFFFFFFu, 4);
    put_le(out, random.below(3) == 0 ? random.next() : 0, 4);
    put_le(out, 0, 8);
  }
  out.resize(size);
  return out;
}

Bytes noise_data(size_t size, uint32_t seed) {
  Random random(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(random.next() >> 24);
  return out;
}

std::vector<CorpusFile> corpus_files(size_t total) {
  std::vector<CorpusFile> files;
  const size_t text_total = total / 2;
  const size_t structured_total = total / 3;
  // Noise takes the remainder, so the rounding of the two divisions loses no byte. For 3,600,000
  // the shares are 1,800,000, 1,200,000 and 600,000, which gives 6, 4 and 2 files.
  const size_t noise_total = total - text_total - structured_total;
  constexpr size_t kFileBytes = 300'000;
  auto add = [&](const char* stem, size_t kind_total, Bytes (*make)(size_t, uint32_t)) {
    for (size_t at = 0, n = 0; at < kind_total; at += kFileBytes, ++n) {
      const size_t size = std::min(kFileBytes, kind_total - at);
      // The seed comes from the count over all kinds, so no two files share one.
      files.push_back({std::string(stem) + std::to_string(n) + ".DAT",
                       make(size, static_cast<uint32_t>(files.size() + 1))});
    }
  };
  add("TEXT", text_total, text_data);
  add("SCEN", structured_total, structured_data);
  add("NOISE", noise_total, noise_data);
  // Interleave the kinds, as a product's files would come.
  std::vector<CorpusFile> mixed;
  // A kind that has run out matches nothing in later rounds. Each name is looked up once, so an
  // entry that was moved from is not needed again.
  for (size_t round = 0; mixed.size() < files.size(); ++round) {
    for (const char* stem : {"TEXT", "SCEN", "NOISE"}) {
      const std::string name = std::string(stem) + std::to_string(round) + ".DAT";
      for (CorpusFile& f : files) {
        if (f.name == name) mixed.push_back(std::move(f));
      }
    }
  }
  return mixed;
}

Bytes corpus_bytes(size_t total) {
  Bytes all;
  for (const CorpusFile& f : corpus_files(total)) all.insert(all.end(), f.data.begin(), f.data.end());
  return all;
}

}  // namespace bench
