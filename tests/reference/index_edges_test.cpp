// The index beyond the small cases: pages across the 512-record windows,
// the end of the data, empty pages, and damaged or truncated files, which
// must give a shorter page or an empty record, never a read or write
// outside the buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "airport_data/index_format.h"
#include "platform/byte_order.h"
#include "platform/machine.h"
#include "platform/scripted_frontend.h"
#include "reference/airport.h"
#include "reference/read_window.h"
#include "reference/tavo.h"
#include "tests/reference/tavo_run.h"
#include "tests/support/sandbox.h"

using namespace reference;

namespace {

namespace fs = std::filesystem;
using namespace tavo_testing;
using Names = std::vector<std::string>;

size_t key_count(std::string_view keys) { return platform::parse_key_script(keys).size(); }

std::string numbered(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "AA%04d", i);
  return name;
}

// 600 airports in one bucket (AA0000 ... AA0599, elevation = number, east
// and west by turns), then the sample airports.
std::vector<Airport> big_index() {
  std::vector<Airport> airports;
  for (int i = 0; i < 600; ++i) {
    airports.push_back(
        {numbered(i), static_cast<uint8_t>(i % 2), static_cast<int16_t>(i), {{0x09, 0, 0, 1000, 50}}});
  }
  for (const Airport& airport : sample_airports()) airports.push_back(airport);
  return airports;
}

Names numbered_from(int first, int count) {
  Names names;
  for (int i = first; i < first + count; ++i) names.push_back(numbered(i));
  return names;
}

Names concat(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TavoBigIndex : public ::testing::Test {
 protected:
  void SetUp() override { run.write_airports(big_index()); }
  const bios::VideoState& after(const std::string& keys) {
    EXPECT_EQ(run.run(keys + "{Left}{Enter}"), 0) << keys;
    return run.screens.at(key_count(keys));
  }
  TavoRun run;
};

TEST_F(TavoBigIndex, PagesAcrossWindowEnds) {
  struct Case {
    std::string keys;
    Names names;
  };
  const Case cases[] = {
      {"", numbered_from(0, 9)},
      {"aa", numbered_from(0, 9)},
      // Records 0-511 fill the first window: this page straddles its end.
      {"aa0508", numbered_from(508, 9)},
      {"aa0511", numbered_from(511, 9)},
      {"aa0512", numbered_from(512, 9)},
      // The skip itself runs on into the second window.
      {"aa0550", numbered_from(550, 9)},
      {"aa0597",
       concat(numbered_from(597, 3), {"ABILENE REGIONAL", "AKRON CANTON", "ALBANY INTL", "ALBUQUERQUE INTL",
                                      "ATLANTA HARTSFIELD", "AUSTIN BERGSTROM"})},
  };
  for (const Case& c : cases) EXPECT_EQ(list_names(after(c.keys)), c.names) << c.keys;
}

TEST_F(TavoBigIndex, TheChosenLineAfterAWindowEndNamesItsOwnRecord) {
  // Line 6 of the page from AA0508 is AA0514, read from the second window.
  const std::string keys = "aa0508{Down}{Down}{Down}{Down}{Down}{Down}{Enter}";
  ASSERT_EQ(run.run(keys + " {Left}{Enter}"), 0);
  EXPECT_EQ(airport_info.elevation, 514);
  const bios::VideoState& info = run.screens.at(key_count(keys));
  EXPECT_EQ(text_at(info, info.active_page, 6, 19, 6), "AA0514");
}

TEST_F(TavoBigIndex, RegionFilterAcrossAWindowEnd) {
  fs::remove(run.folder() / "WEST.APD");  // east only: the even numbers
  Names even;
  for (int i = 506; i < 524; i += 2) even.push_back(numbered(i));
  EXPECT_EQ(list_names(after("aa0505")), even);
}

TEST_F(TavoBigIndex, APageOfOneLineAtTheEndOfTheIndex) {
  // "zan" leaves one line; Up and Down keep the highlight on it, so line 0
  // is the chosen line.
  after("zan{Down}{Down}");
  EXPECT_EQ(std::string(airport_list.chosen_line + 2, 10), "ZANESVILLE");
  EXPECT_EQ(airport_list.last_line, 0);
}

// ---- Damaged and unusual files ----

using testing_support::patch_file;

std::string u32_bytes(uint32_t value) {
  std::string bytes(4, '\0');
  platform::store_le32(bytes.data(), value);
  return bytes;
}

void truncate_by(const fs::path& file, size_t bytes) { fs::resize_file(file, fs::file_size(file) - bytes); }

// Where the index record of a name lies in USA.LUP.
size_t index_record_of(const airport_files::Files& files, const std::string& name) {
  for (size_t at = airport_files::kBucketTableBytes; at < files.lup.size();
       at += airport_files::kIndexRecordBytes) {
    if (files.lup.compare(at + 8, name.size(), name) == 0) return at;
  }
  ADD_FAILURE() << name << " not in the index";
  return 0;
}

class TavoDamaged : public ::testing::Test {
 protected:
  void SetUp() override { run.write_airports(sample_airports()); }
  fs::path lup() const { return run.folder() / "USA.LUP"; }
  const bios::VideoState& after(const std::string& keys) {
    EXPECT_EQ(run.run(keys + "{Left}{Enter}"), 0) << keys;
    return run.screens.at(key_count(keys));
  }
  TavoRun run;
};

TEST_F(TavoDamaged, TableOffsetsBeyondTheFile) {
  const uint16_t first = airport_files::bucket_number("AB");
  const uint16_t de = airport_files::bucket_number("DE");
  patch_file(lup(), first * 4, u32_bytes(0x7FFFFFFF));
  patch_file(lup(), de * 4, u32_bytes(0xFFFFFFFF));
  // The first page starts beyond the end: no line. Enter on it with
  // Show-Info does nothing; Quit still ends the program.
  const bios::VideoState& first_page = after("{Enter}");
  EXPECT_EQ(list_names(first_page), Names{});
  EXPECT_EQ(text_at(first_page, first_page.active_page, 4, 32, 16), " Airport Lookup ");
  EXPECT_EQ(airport_list.last_line, -1);
  EXPECT_EQ(list_names(after("den")), Names{});
  EXPECT_EQ(list_names(after("ak")), (Names{"AKRON CANTON", "ALBANY INTL", "ALBUQUERQUE INTL",
                                            "ATLANTA HARTSFIELD", "AUSTIN BERGSTROM", "BALTIMORE WASHINGTON",
                                            "BOISE AIR TERMINAL", "BOSTON LOGAN", "CHICAGO MIDWAY"}));
}

TEST_F(TavoDamaged, TableOffsetsOffTheRecordGrid) {
  // A table entry into the middle of a record: the lines are whatever the
  // bytes give, but the page stays within its buffers.
  const uint16_t first = airport_files::bucket_number("AB");
  patch_file(lup(), first * 4, u32_bytes(airport_files::kBucketTableBytes + 29));
  const bios::VideoState& screen = after("");
  EXPECT_EQ(airport_list.last_line, 8);
  for (int line = 0; line < 9; ++line) EXPECT_LE(list_line(screen, line).size(), 54u);
  for (const auto& line : airport_list.line_text) EXPECT_LT(std::strlen(line), size_t{kLineBytes});
}

TEST_F(TavoDamaged, ShortAndEmptyIndexFiles) {
  struct Case {
    size_t keep;  // bytes of USA.LUP left
    std::string keys;
  };
  const Case cases[] = {{0, ""},
                        {100, ""},
                        {airport_files::kBucketTableBytes, ""},
                        {airport_files::kBucketTableBytes + 30, ""},
                        {100, "den"}};
  for (const Case& c : cases) {
    TavoRun fresh;
    fresh.write_airports(sample_airports());
    fs::resize_file(fresh.folder() / "USA.LUP", c.keep);
    ASSERT_EQ(fresh.run(c.keys + "{Enter}{Left}{Enter}"), 0) << c.keep;
    EXPECT_EQ(list_names(fresh.screens.at(key_count(c.keys))), Names{}) << c.keep;
    EXPECT_EQ(fresh.output(), "");
  }
}

TEST_F(TavoDamaged, ATruncatedLastRecordIsNotListed) {
  truncate_by(lup(), 20);  // ZANESVILLE loses its last 20 name bytes
  EXPECT_EQ(list_names(after("zan")), Names{});
  EXPECT_EQ(airport_list.last_line, -1);
  EXPECT_EQ(list_names(after("new")), (Names{"NEWARK LIBERTY"}));
}

TEST_F(TavoDamaged, FiftyByteNamesWithoutATerminator) {
  // "M" x 50 has no zero byte in its field. The comparison stops at the
  // field's end: a text one byte longer is above it, so the page starts at
  // the next record, whose region byte (1) and offset would otherwise be
  // read as more of the name.
  const std::string full(50, 'M');
  std::vector<Airport> airports = {
      {"LA FIRST WEST", 1, 1, {{0x09, 0, 0, 1000, 50}}},
      {full, 0, 2, {{0x09, 0, 0, 1000, 50}}},
      {"MN NEXT", 1, 3, {{0x09, 0, 0, 1000, 50}}},
  };
  for (int i = 0; i < 9; ++i) airports.push_back({"Z" + std::to_string(i), 0, 0, {}});
  run.write_airports(airports);
  ASSERT_EQ(run.files.lup.find(full + "\x01"), index_record_of(run.files, full) + 8);

  const bios::VideoState& screen = after(full + "\x01");
  Names names = list_names(screen);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "MN NEXT");

  const bios::VideoState& exact = after(full);
  EXPECT_EQ(list_line(exact, 0), "  " + full);
  // Shown and printed whole, no more.
  ASSERT_EQ(run.run("mmm{Enter} {Right}{Enter}{Right}{Enter}"), 0);
  EXPECT_EQ(text_at(run.screens.at(4), run.screens.at(4).active_page, 6, 19, 52), full + "  ");
  const std::string start = as_printed("\n\n\n\tAirport..........: ");
  EXPECT_EQ(run.printed().substr(0, start.size() + 54), start + full + "  \r\n");
}

TEST_F(TavoDamaged, RecordOffsetsBeyondTheDataFile) {
  // DENVER INTL's record offset points past WEST.APD. DALLAS is shown
  // first, so nothing of its record may show up for DENVER INTL.
  const size_t denver = index_record_of(run.files, "DENVER INTL");
  patch_file(lup(), denver + 1, u32_bytes(0x00FFFFFF));
  const std::string keys = "dal{Enter} {Bksp}denver i{Enter}";
  ASSERT_EQ(run.run(keys + " {Left}{Enter}"), 0);
  const bios::VideoState& info = run.screens.at(key_count(keys));
  const int page = info.active_page;
  EXPECT_EQ(text_at(info, page, 6, 19, 11), "DENVER INTL");
  EXPECT_EQ(text_at(info, page, 7, 27, 30), std::string(30, ' '));
  EXPECT_EQ(text_at(info, page, 8, 27, 5), "0    ");
  EXPECT_EQ(text_at(info, page, 10, 19, 20), std::string(20, ' '));
  EXPECT_EQ(airport_info.runway_count, 0);
  EXPECT_EQ(airport_info.elevation, 0);
}

TEST_F(TavoDamaged, ATruncatedRecordReadsZeroForTheMissingBytes) {
  // KANSAS CITY INTL is the last record of WEST.APD; its runway entry loses
  // its last 10 bytes, length and width among them.
  truncate_by(run.folder() / "WEST.APD", 10);
  ASSERT_EQ(run.run("dal{Enter} {Bksp}kan{Enter} {Left}{Enter}"), 0);
  EXPECT_EQ(airport_info.elevation, 1026);
  ASSERT_EQ(airport_info.runway_count, 1);
  EXPECT_EQ(std::string(airport_info.runways[0].designator, 3), "1L ");
  EXPECT_EQ(airport_info.runways[0].length, 0);
  EXPECT_EQ(airport_info.runways[0].width, 0);
}

TEST_F(TavoDamaged, RunwayCountsAboveTwenty) {
  struct Case {
    std::string what;
    int stored_runways;
    int count_byte;  // -1: as stored
  };
  const Case cases[] = {
      {"25 runways stored", 25, -1},
      {"count byte 255 over 20 runways", 20, 255},
      // The last record of EAST.APD: what lies past the file reads as zero.
      {"count byte 21 over 1 runway", 1, 21},
  };
  for (const Case& c : cases) {
    TavoRun fresh;
    Airport many{"ZZ MANY", 0, 5, {}};
    for (int i = 0; i < c.stored_runways; ++i)
      many.runways.push_back({static_cast<uint8_t>(i + 1), 0, 0, static_cast<int16_t>(100 + i), 10});
    std::vector<Airport> airports = sample_airports();
    airports.push_back(many);
    fresh.write_airports(airports);
    if (c.count_byte >= 0) {
      const size_t at = index_record_of(fresh.files, "ZZ MANY");
      const uint32_t offset = platform::load_le32(fresh.files.lup.data() + at + airport_files::kIndexOffset);
      patch_file(fresh.folder() / "EAST.APD", offset, std::string(1, char(c.count_byte)));
    }
    ASSERT_EQ(fresh.run("zz m{Enter} {Right}{Enter}{Right}{Enter}"), 0) << c.what;
    EXPECT_EQ(airport_info.runway_count, 20) << c.what;
    for (int i = 0; i < 20; ++i) {
      const bool stored = i < c.stored_runways;
      EXPECT_EQ(airport_info.runways[i].length, stored ? 100 + i : 0) << c.what << " " << i;
    }
    // The report lists the 20 runways the information holds.
    const std::string printed = fresh.printed();
    size_t runway_lines = 0;
    for (size_t at = printed.find(" x "); at != std::string::npos; at = printed.find(" x ", at + 1))
      ++runway_lines;
    EXPECT_EQ(runway_lines, 20u) << c.what;
  }
}

TEST_F(TavoDamaged, RegionBytesOtherThanZeroAndOne) {
  // A region byte of 2 is neither east (0) nor west (1): it is listed in
  // every mode, read from WEST.APD with both files and from EAST.APD when
  // only that one is present. AKRON CANTON's record is the first of
  // EAST.APD, at the offset of ABILENE REGIONAL's in WEST.APD.
  const size_t akron = index_record_of(run.files, "AKRON CANTON");
  patch_file(lup(), akron, std::string(1, '\x02'));
  ASSERT_EQ(run.run("akr{Enter} {Left}{Enter}"), 0);
  EXPECT_EQ(airport_info.elevation, 1791);
  fs::remove(run.folder() / "WEST.APD");
  ASSERT_EQ(run.run("akr{Enter} {Left}{Enter}"), 0);
  EXPECT_EQ(airport_info.elevation, 1228);
  EXPECT_EQ(run.output(), "");
}

TEST_F(TavoDamaged, EnterOnAnEmptyPageWaitsForQuit) {
  for (const char* keys : {"[{Enter}", "zap{Enter}", "zap{Right}{Enter}", "zzz{Down}{Enter}"}) {
    ASSERT_EQ(run.run(std::string(keys) + "{Left}{Enter}{Left}{Enter}{Left}{Enter}"), 0) << keys;
    // The refused Enter showed no window and printed nothing.
    for (const bios::VideoState& screen : run.screens) {
      EXPECT_NE(text_at(screen, screen.active_page, 3, 29, 21), " Airport Information ") << keys;
    }
    EXPECT_EQ(run.printed(), "") << keys;
    EXPECT_EQ(airport_info.elevation, 0) << keys;
  }
}

uint8_t* no_memory(size_t) { return nullptr; }

TEST_F(TavoDamaged, NoMemoryForTheReadWindow) {
  // Without a window the page comes out empty, and the next key tries
  // again; here memory is back by then.
  set_read_window_allocator(no_memory);
  std::vector<Names> pages;
  platform::ScriptedFrontend& frontend = run.sandbox.boot("{Down}{Down}{Left}{Enter}");
  frontend.on_key_wait = [&pages](const bios::VideoState& video, size_t index) {
    pages.push_back(list_names(video));
    if (index == 0) set_read_window_allocator(nullptr);
  };
  char name[] = "tavo";
  char* argv[] = {name, nullptr};
  const int status = tavo_main(1, argv);
  set_read_window_allocator(nullptr);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0], Names{});
  ASSERT_EQ(pages[1].size(), 9u);
  EXPECT_EQ(pages[1][0], "ABILENE REGIONAL");
}

}  // namespace
