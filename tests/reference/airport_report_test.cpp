// The chosen airport: the information window, the printed report, the
// files that the record is read from, and the fatal exits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/machine.h"
#include "platform/scripted_frontend.h"
#include "reference/airport.h"
#include "reference/main_screen.h"
#include "tests/reference/tavo_run.h"

using namespace reference;

namespace {

namespace fs = std::filesystem;
using namespace tavo_testing;

// Runs the whole program on scripted keys, then inspects what it left behind: one screen for each
// wait for a key, the printed text, the error output and the global airport_info. Airport files
// are written before the run, and deleting some of them or pointing the printer at an impossible
// path provokes the fatal exits. A script has to end by choosing Quit in the dialog, unless a
// fatal exit comes first. The keys that lead to the screen of interest are kept in their own
// string, because their count is the index of that screen.
std::string padded(const std::string& name) { return name + std::string(50 - name.size(), ' '); }

// Counts parsed keys, not characters: "denver i{Enter}" is 9 keys. Screen 0 is the one before the
// first key, so screens.at(9) is what stood there once those nine were handled.
size_t key_count(std::string_view keys) { return platform::parse_key_script(keys).size(); }

// Cells of the visible page.
Cell visible(const bios::VideoState& video, int row, int col) {
  return cell_at(video, video.active_page, row, col);
}
std::string visible_text(const bios::VideoState& video, int row, int col, int length) {
  return text_at(video, video.active_page, row, col, length);
}

// Seventeen runways: numbers 1-17, lengths 1000 + 100 i, widths 50 + i.
Airport many_runways() {
  Airport airport{"MANY RUNWAYS", 0, -20, {}};
  // The numbers 1 to 17 stay below 0x40, so no designator gets a letter. Each runway has its own
  // coordinates, which lets the report test tell that the position comes from the first one.
  for (int i = 0; i < 17; ++i) {
    airport.runways.push_back({static_cast<uint8_t>(i + 1), static_cast<uint32_t>(0x00050000 + i),
                               static_cast<uint32_t>(0x00060000 + i), static_cast<int16_t>(1000 + 100 * i),
                               static_cast<int16_t>(50 + i)});
  }
  return airport;
}

class TavoAirport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Airport> airports = sample_airports();
    // Both extra airports go through the same writer as the samples: MANY RUNWAYS has region 0 and
    // lands in EAST.APD, NO RUNWAYS has region 1 and lands in WEST.APD.
    airports.push_back(many_runways());
    airports.push_back({"NO RUNWAYS", 1, 77, {}});
    run.write_airports(airports);
  }
  TavoRun run;
};

TEST_F(TavoAirport, ShowsTheInformationWindowUntilAKey) {
  // "denver i" puts DENVER INTL on line 0.
  const std::string keys = "denver i{Enter}";
  // {F1} only closes the information window. {Left} then moves from Show-Info round to Quit, and
  // {Enter} ends the program.
  ASSERT_EQ(run.run(keys + "{F1}{Left}{Enter}"), 0);
  const bios::VideoState& info = run.screens.at(key_count(keys));
  const int page = info.active_page;

  // Window, shadow and frame.
  EXPECT_EQ(visible(info, 2, 5), (Cell{0x20, 0x50}));
  // The window covers rows 2-21 and columns 5-74. Its shadow lies one row lower and two columns
  // further right, so it starts at row 3 and column 7, and the cells just before that still show
  // the body.
  EXPECT_EQ(visible(info, 21, 74), (Cell{0x20, 0x50}));
  EXPECT_EQ(visible(info, 22, 7), (Cell{0x20, 0x10}));
  EXPECT_EQ(visible(info, 3, 76), (Cell{0x20, 0x10}));
  EXPECT_EQ(visible(info, 22, 6), (Cell{0x20, 0x20}));  // the body beside the shadow
  EXPECT_EQ(visible(info, 2, 75), (Cell{0x20, 0x20}));
  // These are the single-line box characters of code page 437. The frame runs along rows 4 and 19
  // and columns 7 and 72, which leaves rows 5-18 and columns 8-71 for the contents.
  EXPECT_EQ(visible(info, 4, 7), (Cell{218, 0x52}));
  EXPECT_EQ(visible(info, 4, 72), (Cell{191, 0x52}));
  EXPECT_EQ(visible(info, 19, 7), (Cell{192, 0x52}));
  EXPECT_EQ(visible(info, 19, 72), (Cell{217, 0x52}));
  EXPECT_EQ(visible(info, 4, 40), (Cell{196, 0x52}));
  EXPECT_EQ(visible(info, 12, 7), (Cell{179, 0x52}));
  EXPECT_EQ(visible_text(info, 3, 29, 21), " Airport Information ");
  EXPECT_EQ(visible(info, 3, 29).attr, 0x57);
  EXPECT_EQ(visible(info, 18, 71), (Cell{0x20, 0x10}));
  EXPECT_EQ(visible(info, 5, 8), (Cell{0x20, 0x10}));

  // Labels.
  EXPECT_EQ(visible_text(info, 6, 10, 8), "Airport:");
  EXPECT_EQ(visible_text(info, 7, 10, 16), "N/E Coordinates:");
  EXPECT_EQ(visible_text(info, 8, 10, 16), "Field Elevation:");
  EXPECT_EQ(visible_text(info, 10, 10, 8), "Runways:");
  for (int row : {6, 7, 8, 10}) EXPECT_EQ(visible(info, row, 10).attr, 0x12) << row;

  // The name line: the stored name and the line's two closing blanks.
  EXPECT_EQ(visible_text(info, 6, 19, 52), padded("DENVER INTL") + "  ");
  // The value colour covers all 52 cells, blanks included: 50 for the name and 2 closing ones,
  // columns 19 to 70. Column 71 is the last one inside the frame and keeps the plain background.
  EXPECT_EQ(visible(info, 6, 19).attr, 0x17);
  EXPECT_EQ(visible(info, 6, 70).attr, 0x17);
  EXPECT_EQ(visible(info, 6, 71), (Cell{0x20, 0x10}));

  // North 0x00010064, east 0x02680000 (the first runway's).
  EXPECT_EQ(visible_text(info, 7, 27, 12), "16385.0015 N");
  EXPECT_EQ(visible_text(info, 7, 39, 3), "   ");
  // 0x0268 is 616, and 616 + 16384 = 17000. For the north value, 1 + 16384 = 16385, and the low
  // half 0x0064 is about 100/65536 = 0.0015.
  EXPECT_EQ(visible_text(info, 7, 42, 12), "17000.0000 E");
  EXPECT_EQ(visible(info, 7, 27).attr, 0x17);
  EXPECT_EQ(visible(info, 7, 53).attr, 0x17);
  EXPECT_EQ(visible_text(info, 8, 27, 5), "5431 ");
  EXPECT_EQ(visible(info, 8, 27).attr, 0x17);

  // Runways: designator in 0x17, size in 0x15.
  EXPECT_EQ(visible_text(info, 10, 19, 3), "16L");
  EXPECT_EQ(visible_text(info, 10, 24, 11), "12000 x 150");
  EXPECT_EQ(visible_text(info, 11, 19, 3), "16R");
  EXPECT_EQ(visible_text(info, 12, 19, 3), "7  ");
  // In the window a short number gets a single blank in front, so 900 becomes " 900" and does not
  // line up with 12000. The printed report pads to full columns instead.
  EXPECT_EQ(visible_text(info, 12, 24, 11), " 900 x  50 ");
  EXPECT_EQ(visible(info, 12, 19).attr, 0x17);
  EXPECT_EQ(visible(info, 12, 24).attr, 0x15);
  EXPECT_EQ(visible(info, 13, 19), (Cell{0x20, 0x10}));

  // Status bar and hidden cursor.
  EXPECT_EQ(visible_text(info, 24, 14, 24), "Hit any key to Continue.");
  EXPECT_EQ(visible_text(info, 24, 2, 9), "Tavo v1.0");
  // Rows are numbered 0 to 24, so row 25 puts the cursor below the visible screen.
  EXPECT_EQ(info.cursor[page].row, 25);
  EXPECT_EQ(info.cursor[page].col, 0);

  // The key ends the window: the next dialog is drawn on the same page, and
  // what lies outside it shows the body again.
  const bios::VideoState& next = run.screens.at(key_count(keys) + 1);
  EXPECT_EQ(next.active_page, page);
  EXPECT_EQ(visible_text(next, 4, 32, 16), " Airport Lookup ");
  EXPECT_EQ(visible(next, 2, 5), (Cell{0x20, 0x20}));
  EXPECT_EQ(visible(next, 22, 76), (Cell{0x20, 0x20}));
  EXPECT_EQ(visible(next, 21, 7), (Cell{0x20, 0x20}));
  // The extended key was read whole: none of it reached the field.
  EXPECT_EQ(std::string(search_text), "denver i");
}

TEST_F(TavoAirport, SixteenRunwaysInTwoColumns) {
  const std::string keys = "many{Enter}";
  ASSERT_EQ(run.run(keys + " {Left}{Enter}"), 0);
  const bios::VideoState& info = run.screens.at(key_count(keys));
  EXPECT_EQ(airport_info.runway_count, 17);
  for (int i = 0; i < 16; ++i) {
    // The second column starts again at the top: i = 8 gives row 10 and i = 15 gives row 17, the
    // same rows as i = 0 to 7.
    const int row = i < 8 ? 10 + i : 2 + i;
    const int designator_col = i < 8 ? 19 : 42;
    char designator[4];
    std::snprintf(designator, sizeof designator, i + 1 < 10 ? "%d  " : "%d ", i + 1);
    char size[32];
    // Fixed blanks are enough here because the sixteen lengths run from 1000 to 2500 and the
    // widths from 50 to 65, so each number is one digit short of its full width.
    std::snprintf(size, sizeof size, " %d x  %d", 1000 + 100 * i, 50 + i);
    EXPECT_EQ(visible_text(info, row, designator_col, 3), designator) << i;
    EXPECT_EQ(visible_text(info, row, designator_col + 5, std::strlen(size)), size) << i;
  }
  // The seventeenth is not shown.
  EXPECT_EQ(visible_text(info, 18, 42, 16), std::string(16, ' '));
  // The untouched background colour shows that nothing was drawn here, not even blanks in a value
  // colour, although runway_count is 17.
  EXPECT_EQ(visible(info, 18, 42).attr, 0x10);
  EXPECT_EQ(visible_text(info, 8, 27, 4), "-20 ");
}

TEST_F(TavoAirport, NoRunwaysShowsNoPosition) {
  const std::string keys = "no r{Enter}";
  // The blank closes the window. The first {Right} marks Print-Info, which is still marked when
  // the dialog returns, so one more {Right} reaches Quit.
  ASSERT_EQ(run.run(keys + " {Right}{Enter}{Right}{Enter}"), 0);
  const bios::VideoState& info = run.screens.at(key_count(keys));
  EXPECT_EQ(visible_text(info, 6, 19, 10), "NO RUNWAYS");
  // The position is taken from the first runway. Without one, the whole value area stays empty,
  // the letters N and E included.
  EXPECT_EQ(visible_text(info, 7, 27, 44), std::string(44, ' '));
  EXPECT_EQ(visible(info, 7, 27).attr, 0x10);
  EXPECT_EQ(visible_text(info, 8, 27, 3), "77 ");
  EXPECT_EQ(visible_text(info, 10, 19, 40), std::string(40, ' '));
  // With no runway the coordinate line ends after its label, and the form feed follows the Runways
  // label directly, with no line end between them.
  const std::string report = "\n\n\n\tAirport..........: " + padded("NO RUNWAYS") + "  \n" +
                             "\tN/E Coordinates..: \n" + "\tField Elevation..: 77\n" +
                             "\n\tRunways..........:" + "\f";
  EXPECT_EQ(run.printed(), as_printed(report));
}

TEST_F(TavoAirport, PrintsTheReport) {
  // Right marks Print-Info; the next dialog opens with it still marked.
  const std::string keys = "denver i{Right}{Enter}";
  ASSERT_EQ(run.run(keys + "{Right}{Enter}"), 0);
  EXPECT_EQ(marked_button(run.screens.at(key_count(keys))), kPrintInfo);
  const std::string report = std::string("\n\n\n\tAirport..........: ") + padded("DENVER INTL") + "  \n" +
                             "\tN/E Coordinates..: 16385.0015   17000.0000\n" +
                             "\tField Elevation..: 5431\n" + "\n\tRunways..........: 16L   12000 x 150\n" +
                             "\t                   16R   12000 x 150\n" +
                             "\t                   7       900 x  50\n" + "\f";
  EXPECT_EQ(run.printed(), as_printed(report));
  // Error messages arrive in output(), the report in printed(), so a successful print must leave
  // the former empty.
  EXPECT_EQ(run.output(), "");
}

TEST_F(TavoAirport, ReportListsEveryRunway) {
  ASSERT_EQ(run.run("many{Right}{Enter}{Right}{Enter}"), 0);
  std::string expected = "\n\n\n\tAirport..........: " + padded("MANY RUNWAYS") + "  \n" +
                         "\tN/E Coordinates..: 16390.0000   16389.0000\n" + "\tField Elevation..: -20\n" +
                         "\n\tRunways..........:";
  // All 17 are expected: the window's limit of sixteen does not apply to the report.
  for (int i = 0; i < 17; ++i) {
    char line[64];
    // The first runway continues the label's line after one blank, while later ones are indented
    // to stand beneath it. Length and width are right-aligned to five and three places, so runway
    // 1 ends in " 1000 x  50".
    std::snprintf(line, sizeof line, "%s%-3s   %5d x %3d\n", i == 0 ? " " : "\t                   ",
                  (std::to_string(i + 1)).c_str(), 1000 + 100 * i, 50 + i);
    expected += line;
  }
  expected += "\f";
  EXPECT_EQ(run.printed(), as_printed(expected));
}

TEST_F(TavoAirport, TheRecordComesFromTheLinesDataFile) {
  struct Case {
    std::string keys;
    int16_t elevation;  // tells which record was read
  };
  // The akr and abi records both lie at offset 0 of their own files. Reading the wrong file would
  // therefore give the other one's elevation, not an obvious failure.
  const Case cases[] = {
      {"akr", 1228},  // east
      {"abi", 1791},  // west, with both files present
      {"zan", 900},   // the last record of EAST.APD
      {"kan", 1026},  // west
      {"denver c", 5885},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run.run(c.keys + "{Enter} {Left}{Enter}"), 0) << c.keys;
    EXPECT_EQ(airport_info.elevation, c.elevation) << c.keys;
  }
}

TEST_F(TavoAirport, QuitLeavesTheLastAirport) {
  ASSERT_EQ(run.run("akr{Enter} {Left}{Enter}"), 0);
  EXPECT_EQ(airport_info.elevation, 1228);
  EXPECT_EQ(airport_info.runway_count, 1);
  // The designator is three characters with no terminator, so the length has to be given.
  EXPECT_EQ(std::string(airport_info.runways[0].designator, 3), "5  ");
  EXPECT_EQ(airport_info.runways[0].length, 8204);
}

TEST(TavoFatal, MissingIndex) {
  TavoRun run;
  // This exit still returns 0, as does a missing data file; a printer that cannot be opened
  // returns 1. The keys in the script are there but are not consumed.
  EXPECT_EQ(run.run("{Left}{Enter}"), 0);
  EXPECT_EQ(run.output(), "ERROR: Could not open file USA.LUP\n");
  EXPECT_TRUE(run.screens.empty());  // no key was read
  const bios::VideoState& end = run.final_state;
  EXPECT_EQ(end.active_page, 0);
  EXPECT_EQ(end.cursor[0].row, 0);
  EXPECT_EQ(end.cursor[0].col, 0);
  EXPECT_EQ(0, std::memcmp(end.palette, bios::kDefaultPalette, 17));
  // ASSERT stops at the first wrong cell, where EXPECT could report up to 2000 of them.
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) ASSERT_EQ(cell_at(end, 0, row, col), (Cell{0x20, 0x07}));
}

TEST(TavoFatal, MissingDataFile) {
  struct Case {
    std::vector<std::string> remove;
    std::string keys;
    std::string message;
  };
  const Case cases[] = {
      // With neither file present, every airport is listed.
      {{"EAST.APD", "WEST.APD"}, "akr{Enter}", "ERROR: Could not open file EAST.APD\n"},
      {{"EAST.APD", "WEST.APD"}, "{Enter}", "ERROR: Could not open file WEST.APD\n"},
  };
  for (const Case& c : cases) {
    // Each case needs a new folder, since the files it deletes would be missing from the next one.
    TavoRun run;
    run.write_airports(sample_airports());
    for (const auto& name : c.remove) fs::remove(run.folder() / name);
    EXPECT_EQ(run.run(c.keys + " {Left}{Enter}"), 0) << c.keys;
    EXPECT_EQ(run.output(), c.message);
    // One screen is saved for each key waited for, so equal counts mean the program ended while
    // handling the last key of c.keys.
    EXPECT_EQ(run.screens.size(), key_count(c.keys)) << "no key read after the error";
    EXPECT_EQ(run.final_state.active_page, 0);
    EXPECT_EQ(cell_at(run.final_state, 0, 12, 40), (Cell{0x20, 0x07}));
    EXPECT_EQ(0, std::memcmp(run.final_state.palette, bios::kDefaultPalette, 17));
  }
}

TEST(TavoFatal, PrinterThatCannotBeOpened) {
  TavoRun run;
  run.write_airports(sample_airports());
  // The parent folder does not exist, so the printer file cannot be created.
  run.sandbox.options().printer = (run.sandbox.root() / "no-such-folder" / "printer.out").string();
  EXPECT_EQ(run.run("akr{Right}{Enter}{Right}{Enter}"), 1);
  EXPECT_EQ(run.output(), "\nError opening printer prn\n");
  // The screen is left as it was: the program's palette, the dialog shown.
  EXPECT_EQ(0, std::memcmp(run.final_state.palette, kTavoPalette, 17));
  EXPECT_EQ(visible_text(run.final_state, 4, 32, 16), " Airport Lookup ");
}

}  // namespace
