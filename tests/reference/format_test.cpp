// The airport file formats: bucket rule, name order, the writer's layout,
// runway designators, coordinate and size texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "airport_data/airport_writer.h"
#include "airport_data/index_format.h"
#include "platform/byte_order.h"
#include "reference/airport.h"
#include "reference/airport_report.h"

namespace {

using namespace airport_files;

// Pins down the byte layout and text rules that the index and data files depend on. A name's first
// two characters give a bucket number, the bucket's table entry gives the offset of its first
// index record, and that record's region and offset lead to the airport's record in the east or
// west file. The writer tests follow this chain through the built bytes, using little-endian
// readers. The remaining tests cover name order and the texts made from stored runway bytes,
// coordinates and sizes.
uint32_t u32_at(const std::string& bytes, size_t at) { return platform::load_le32(bytes.data() + at); }

// The cast restores the sign, so a stored elevation of -12 does not come back as 65524.
int16_t i16_at(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(platform::load_le16(bytes.data() + at));
}

TEST(BucketCode, Characters) {
  struct Case {
    char c;
    int code;
  };
  // Digits give 0-9 and letters of either case 10-35. Other characters from ':' to 0x7F follow the
  // capital letters' formula, byte - 'A' + 10: ':' is 58 - 65 + 10 = 3, the same as '3', and '{'
  // is 68. Bytes below '0' and from 0x80 up give 0.
  const Case cases[] = {
      {'\0', 0}, {' ', 0},  {'-', 0},  {'/', 0},     {'0', 0},    {'9', 9},    {':', 3},
      {'@', 9},  {'A', 10}, {'Z', 35}, {'a', 10},    {'k', 20},   {'z', 35},   {'[', 36},
      {'`', 41}, {'{', 68}, {'~', 71}, {'\x7F', 72}, {'\x80', 0}, {'\xE9', 0}, {'\xFF', 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bucket_code(c.c), c.code) << "byte " << int(static_cast<unsigned char>(c.c));
  }
}

TEST(BucketNumber, Texts) {
  struct Case {
    const char* text;
    int number;
  };
  // The number is 36 times the first code plus the second, with a missing character counting as 0:
  // "de" is 13 * 36 + 14 = 482. Codes above 35 spill over, so "z[" and "[" both give 1296. The
  // "\xE9" literal is split because the 'a' after it would otherwise be read as another hex digit.
  const Case cases[] = {
      {"k", 720},
      {"K", 720},
      {"K3", 723},
      {"K:", 723},
      {"de", 482},
      {"DEN", 482},
      {"Denver", 482},
      {"00", 0},
      {"a", 360},
      {"ab", 371},
      {"zz", 1295},
      {"ZZZ", 1295},
      {" a", 10},
      {"-a", 10},
      {"0a", 10},
      {"\xE9"
       "a",
       10},
      {"[", 1296},
      {"~", 2556},
      {"z[", 1296},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bucket_number(c.text), c.number) << '"' << c.text << '"';
}

TEST(CompareNames, CaseOfLettersOnlyIsIgnored) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // '[' and '{' differ by the same 32 as a capital and its small letter, yet must stay distinct.
  // Bytes compare as unsigned, which puts 0x80 above 0x7F, and a trailing blank counts. "K3" and
  // "K:" share bucket 723 but still have an order within it.
  const Case cases[] = {
      {"DENVER", "denver", 0},
      {"Denton", "DENVER", -1},
      {"den", "DENVER", -1},
      {"DENVER", "den", 1},
      {"ZAN", "zap", -1},
      {"[", "{", -1},
      {"a\x80", "a\x7F", 1},
      {"", "a", -1},
      {"A", "", 1},
      {"DENVER ", "DENVER", 1},
      {"K3", "K:", -1},
  };
  for (const Case& c : cases) {
    int result = compare_names(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because only its sign is being checked.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(NameField, EndsAtZeroOrAfterFiftyBytes) {
  // Exactly the field's 50 bytes on the heap, no terminator: the text must
  // not reach past them.
  auto field = std::make_unique<uint8_t[]>(kNameBytes);
  std::memset(field.get(), 'M', kNameBytes);
  EXPECT_EQ(name_field(field.get()), std::string(50, 'M'));
  field[7] = 0;
  EXPECT_EQ(name_field(field.get()), "MMMMMMM");
  field[0] = 0;
  EXPECT_EQ(name_field(field.get()), "");
}

TEST(AirportWriter, LaysOutIndexAndDataFiles) {
  Files files = build_airport_files({
      {"DENVER INTL", 1, 5431, {{0x50, 0x02680000, 0x00010064, 12000, 150}, {0x07, 5, 6, 900, 50}}},
      {"ALBANY", 0, -12, {}},
      {"Denton", 1, 642, {{0x12, 1, 2, 7001, 150}}},
      {"ALBANY B", 0, 3, {{0x01, 1, 2, 3, 4}}},
  });
  // Index order: ALBANY, ALBANY B (bucket AL); Denton, DENVER INTL (bucket DE).
  ASSERT_EQ(files.lup.size(), kBucketTableBytes + 4 * kIndexRecordBytes);
  // A zero entry means an empty bucket. It cannot be confused with a real offset, since the first
  // record starts after the table. The entry for a bucket of two, such as AL, points to the first
  // of them only.
  for (int b = 0; b < kBucketCount; ++b) {
    uint32_t expected = 0;
    if (b == bucket_number("AL")) expected = kBucketTableBytes;
    if (b == bucket_number("DE")) expected = kBucketTableBytes + 2 * kIndexRecordBytes;
    EXPECT_EQ(u32_at(files.lup, b * 4), expected) << "bucket " << b;
  }
  struct Line {
    const char* name;
    uint8_t region;
    uint32_t offset;
  };
  // Offsets count from the start of each region's own file, so 0 occurs twice. A record takes 17
  // bytes plus 21 for each runway: Denton with one runway fills 38, and DENVER INTL follows at 38.
  const Line lines[] = {
      {"ALBANY", 0, 0},
      {"ALBANY B", 0, 17},
      {"Denton", 1, 0},
      {"DENVER INTL", 1, 17 + 21},
  };
  for (size_t i = 0; i < 4; ++i) {
    const size_t at = kBucketTableBytes + i * kIndexRecordBytes;
    EXPECT_EQ(static_cast<uint8_t>(files.lup[at]), lines[i].region) << i;
    EXPECT_EQ(u32_at(files.lup, at + 1), lines[i].offset) << i;
    EXPECT_EQ(files.lup.substr(at + 5, 3), std::string(3, '\0')) << i;
    std::string name = lines[i].name;
    // The writer fills the name field with blanks, not zeros, and leaves no terminator.
    EXPECT_EQ(files.lup.substr(at + 8, 50), name + std::string(50 - name.size(), ' ')) << i;
  }

  ASSERT_EQ(files.east.size(), 17u + 17u + 21u);
  EXPECT_EQ(files.east[0], 0);
  EXPECT_EQ(i16_at(files.east, 3), -12);
  EXPECT_EQ(files.east[17], 1);  // ALBANY B's runway count
  ASSERT_EQ(files.west.size(), 17u + 21u + 17u + 2 * 21u);
  const size_t denver = 17 + 21;
  EXPECT_EQ(files.west[denver], 2);
  EXPECT_EQ(i16_at(files.west, denver + 3), 5431);
  EXPECT_EQ(files.west.substr(denver + 1, 2), std::string(2, '\0'));
  EXPECT_EQ(files.west.substr(denver + 5, 12), std::string(12, '\0'));
  // Runway entries follow the 17-byte head. Within an entry the designator is at 0, east at 1,
  // north at 5, length at 11 and width at 13, and the bytes between and after them are zero.
  const size_t entry = denver + 17;
  EXPECT_EQ(static_cast<uint8_t>(files.west[entry]), 0x50);
  EXPECT_EQ(u32_at(files.west, entry + 1), 0x02680000u);
  EXPECT_EQ(u32_at(files.west, entry + 5), 0x00010064u);
  EXPECT_EQ(i16_at(files.west, entry + 11), 12000);
  EXPECT_EQ(i16_at(files.west, entry + 13), 150);
  EXPECT_EQ(files.west.substr(entry + 9, 2), std::string(2, '\0'));
  EXPECT_EQ(files.west.substr(entry + 15, 6), std::string(6, '\0'));
  EXPECT_EQ(i16_at(files.west, entry + 21 + 11), 900);
}

TEST(AirportWriter, EmptyTableHasNoBuckets) {
  Files files = build_airport_files({});
  // The table is written at full size even with no airports, so a lookup finds an empty bucket and
  // not a short file.
  EXPECT_EQ(files.lup, std::string(kBucketTableBytes, '\0'));
  EXPECT_TRUE(files.east.empty());
  EXPECT_TRUE(files.west.empty());
}

TEST(AirportWriter, RefusesWhatTheFormatCannotHold) {
  // One limit per row: a name over 50 bytes, first characters whose bucket numbers lie above "ZZ"
  // (1295), as with "[B" at 36 * 36 + 11 = 1307, a region other than 0 or 1, and 256 runways for a
  // one-byte count.
  const std::vector<Airport> refused[] = {
      {{std::string(51, 'A'), 0, 0, {}}},
      {{"[BRACKET", 0, 0, {}}},
      {{"~TILDE", 0, 0, {}}},
      {{"ALBANY", 2, 0, {}}},
      {{"ALBANY", 0, 0, std::vector<Runway>(256, Runway{1, 0, 0, 0, 0})}},
  };
  for (const auto& airports : refused) {
    EXPECT_THROW(build_airport_files(airports), std::invalid_argument) << airports[0].name;
  }
  EXPECT_NO_THROW(build_airport_files({{std::string(50, 'A'), 0, 0, {}}}));
}

TEST(RunwayDesignator, FromTheStoredByte) {
  struct Case {
    uint8_t byte;
    const char* text;
  };
  // The low six bits are the number, and the letter depends on the byte being above 0x40 (L), 0x80
  // (R) or 0xC0 (C). 0x9B is 27 and above 0x80, hence "27R". The limits themselves fall to the
  // step below: 0x40 has no letter, 0x80 gets L and 0xC0 gets R.
  const Case cases[] = {
      {0x09, "9  "}, {0x49, "9L "}, {0x89, "9R "}, {0xC9, "9C "}, {0x1B, "27 "}, {0x5B, "27L"},
      {0x9B, "27R"}, {0xD2, "18C"}, {0xC1, "1C "}, {0x40, "0  "}, {0x41, "1L "}, {0x80, "0L "},
      {0x81, "1R "}, {0xC0, "0R "}, {0x3F, "63 "}, {0xFF, "63C"}, {0x24, "36 "}, {0x00, "0  "},
  };
  for (const Case& c : cases) {
    char designator[3];
    runway_designator(c.byte, designator);
    EXPECT_EQ(std::string(designator, 3), c.text) << "byte 0x" << std::hex << int(c.byte);
  }
}

TEST(CoordinateText, WholePartAndFourDigits) {
  struct Case {
    uint32_t value;
    const char* text;
  };
  // Adding 0x40000000 and reading the sum as signed 16.16 gives the whole part: 0xBFFF0000 becomes
  // 0xFFFF0000, which is -1. A carry out of the fraction can wrap as well: 0x3FFFFFFF is just
  // under 32768 and turns into -32768.
  const Case cases[] = {
      {0x02680000, "17000.0000"},
      {0x00000000, "16384.0000"},
      {0x00000001, "16384.0000"},
      {0x00000003, "16384.0000"},
      {0x00000006, "16384.0001"},
      {0x00000064, "16384.0015"},
      {0x00008000, "16384.5000"},
      {0x0000FFFB, "16384.9999"},
      {0x3FFF0000, "32767.0000"},
      {0x40000000, "-32768.0000"},
      {0xBFFF0000, "-1.0000"},
      {0xC0000000, "0.0000"},
      {0xFFFF0000, "16383.0000"},
      // 0.99995 and up is carried into the whole part.
      {0x0000FFFC, "16385.0000"},
      {0x0000FFFF, "16385.0000"},
      {0x3FFFFFFF, "-32768.0000"},
      {0xFFFFFFFF, "16384.0000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coordinate_text(c.value), c.text) << "0x" << std::hex << c.value;
  }
}

TEST(RunwaySizeText, BlanksBeforeShortNumbers) {
  struct Case {
    int16_t length, width;
    const char* text;
  };
  // One blank goes before a length below 10000 and before a width below 100, however short the
  // number is, so 0 by 0 gives " 0 x  0".
  const Case cases[] = {
      {900, 50, " 900 x  50"},    {12000, 150, "12000 x 150"}, {9999, 100, " 9999 x 100"},
      {10000, 99, "10000 x  99"}, {0, 0, " 0 x  0"},
  };
  for (const Case& c : cases) EXPECT_EQ(runway_size_text(c.length, c.width), c.text);
}

}  // namespace
