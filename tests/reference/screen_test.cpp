// The paged text screen's operations, the main screen routines and the
// lookup dialog window, against the text buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/video.h"
#include "reference/lookup_dialog.h"
#include "reference/main_screen.h"
#include "reference/screen.h"
#include "tests/reference/tavo_run.h"

using namespace reference;

namespace {

using tavo_testing::Cell;
using tavo_testing::cell_at;
using tavo_testing::text_at;

constexpr uint8_t kMarker = 0xFE;  // what every cell holds before a test draws
// A cell counts as untouched while it holds both marker bytes, so a routine asked to draw exactly
// 0xFE in 0x99 would go unnoticed. No test here draws that pair.
constexpr uint8_t kMarkerAttr = 0x99;

// Fixture for drawing tests. SetUp boots the machine and paints the text buffer with the marker; a
// test then calls a screen routine and compares the changed cells with the set it expects. Set
// equality catches missing cells as well as stray ones, including strays on the other page.
class TavoScreen : public ::testing::Test {
 protected:
  // Tests that loop over cases call this again at the start of each pass, so that cells drawn by
  // the previous case do not count as changes.
  void SetUp() override {
    platform::BootOptions options;
    options.use_environment = false;
    options.capture_output = true;
    platform::boot(options);
    reset_screen_globals();
    reset_main_screen_globals();
    uint8_t* buffer = bios::text_buffer();
    // A cell is two bytes, the character at the even offset and its attribute at the odd one,
    // hence the step of 2. The loop covers the whole buffer, not just the two pages, because
    // rest_of_buffer_untouched also looks beyond them.
    for (int i = 0; i < bios::kBufferBytes; i += 2) {
      buffer[i] = kMarker;
      buffer[i + 1] = kMarkerAttr;
    }
  }
  static const bios::VideoState& video() { return bios::state(); }
  static Cell cell(int page, int row, int col) { return cell_at(video(), page, row, col); }
  static bool untouched(int page, int row, int col) {
    return cell(page, row, col) == Cell{kMarker, kMarkerAttr};
  }
  // The cells of both pages that are no longer the marker.
  static std::set<std::tuple<int, int, int>> changed_cells() {
    std::set<std::tuple<int, int, int>> changed;
    for (int page = 0; page < 2; ++page)
      for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
          if (!untouched(page, row, col)) changed.insert({page, row, col});
    return changed;
  }
  // Bytes beyond the two pages' visible cells.
  static bool rest_of_buffer_untouched() {
    const uint8_t* buffer = video().buffer;
    for (int i = 0; i < bios::kBufferBytes; i += 2) {
      // A visible page takes 25 * 80 * 2 = 4000 bytes. Offsets below 4000 within the first two
      // pages are skipped, as changed_cells covers them; the tail of those pages and the pages
      // after them must still hold the marker.
      const int in_page = i % bios::kPageBytes;
      if (i < 2 * bios::kPageBytes && in_page < 4000) continue;
      if (buffer[i] != kMarker || buffer[i + 1] != kMarkerAttr) return false;
    }
    return true;
  }
};

TEST_F(TavoScreen, FillAreaExcludesTheBottomRowAndIncludesTheRightColumn) {
  struct Case {
    int16_t top, left, bottom, right, page;
    int cells;  // how many cells the fill covers
  };
  // The list area {8, 13, 17, 66} shows the two conventions: rows 8 to 16 make 9 and columns 13 to
  // 66 make 54, so 486 cells. Filling only the status bar therefore needs top 24 and bottom 25.
  const Case cases[] = {
      {5, 7, 6, 7, 0, 1},                                  // one cell
      {5, 7, 5, 7, 1, 0},                                  // bottom equal to top: nothing
      {5, 7, 6, 6, 0, 0},                                  // right equal to left - 1: nothing
      {0, 0, 25, 79, 0, 2000},                             // the whole visible page
      {0, 0, 25, 79, 1, 2000},    {24, 0, 25, 79, 1, 80},  // the status bar
      {8, 13, 17, 66, 0, 9 * 54},
  };
  for (const Case& c : cases) {
    SetUp();
    fill_area(0x5A, c.top, c.left, c.bottom, c.right, c.page);
    std::set<std::tuple<int, int, int>> expected;
    for (int row = c.top; row < c.bottom; ++row)
      for (int col = c.left; col <= c.right; ++col) expected.insert({c.page, row, col});
    EXPECT_EQ(changed_cells(), expected) << c.top << "," << c.left << "," << c.bottom << "," << c.right;
    // Checks the expectation itself: the count in the table is written by hand, so a wrong bound
    // in the loops above cannot quietly agree with the same mistake in fill_area.
    EXPECT_EQ(expected.size(), static_cast<size_t>(c.cells));
    for (const auto& [page, row, col] : expected) EXPECT_EQ(cell(page, row, col), (Cell{0x20, 0x5A}));
    EXPECT_TRUE(rest_of_buffer_untouched());
  }
}

TEST_F(TavoScreen, AnyNonZeroPageIsPageOne) {
  // Pages 7, -1 and 2 must all land on page 1. The calls cover 1 + 1 + 2 cells, and the final
  // count of 4 shows that nothing was drawn elsewhere.
  fill_area(0x11, 3, 3, 4, 3, 7);
  put_cell('Q', 0x22, 4, 4, -1);
  put_text("xy", 0x33, 5, 5, 2);
  EXPECT_EQ(cell(1, 3, 3), (Cell{0x20, 0x11}));
  EXPECT_EQ(cell(1, 4, 4), (Cell{'Q', 0x22}));
  EXPECT_EQ(cell(1, 5, 6), (Cell{'y', 0x33}));
  EXPECT_EQ(changed_cells().size(), 4u);
}

TEST_F(TavoScreen, PutTextWritesEveryByteAsACharacterCode) {
  // Codes 0xB3 and 0xFF are negative where char is signed, and 0x01 is a control code; each must
  // reach the buffer unchanged as one character. The space after \x01 also ends the hex escape.
  put_text("A\xB3\xFF\x01 z", 0x17, 24, 70, 0);
  const Cell expected[] = {{'A', 0x17}, {0xB3, 0x17}, {0xFF, 0x17}, {0x01, 0x17}, {' ', 0x17}, {'z', 0x17}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cell(0, 24, 70 + i), expected[i]) << i;
  EXPECT_EQ(changed_cells().size(), 6u);
  // An empty string writes nothing, not even a blank at its start position, so the count stays at
  // 6.
  put_text("", 0x17, 0, 0, 0);
  EXPECT_EQ(changed_cells().size(), 6u);
}

TEST_F(TavoScreen, PutTextRunsOnToTheNextRow) {
  // Text is not clipped at the right edge: from column 78, "a" and "b" fill the row and "c" lands
  // in column 0 of row 4. Callers have to keep their text short enough for the row.
  put_text("abc", 0x07, 3, 78, 1);
  EXPECT_EQ(cell(1, 3, 78).ch, 'a');
  EXPECT_EQ(cell(1, 3, 79).ch, 'b');
  EXPECT_EQ(cell(1, 4, 0).ch, 'c');
}

TEST_F(TavoScreen, DrawBoxFramesWithoutTouchingTheInside) {
  struct Case {
    int16_t top, left, bottom, right, page;
  };
  // Unlike fill_area, draw_box includes the bottom row. The last case is the smallest box tried, 2
  // by 2, where the frame is nothing but its four corners.
  const Case cases[] = {{7, 12, 17, 67, 1}, {4, 7, 19, 72, 0}, {0, 0, 24, 79, 1}, {10, 10, 11, 11, 0}};
  for (const Case& c : cases) {
    SetUp();
    draw_box(c.top, c.left, c.bottom, c.right, 0x52, c.page);
    std::set<std::tuple<int, int, int>> frame;
    for (int row = c.top; row <= c.bottom; ++row)
      for (int col = c.left; col <= c.right; ++col) {
        const bool on_frame = row == c.top || row == c.bottom || col == c.left || col == c.right;
        if (!on_frame) {
          EXPECT_TRUE(untouched(c.page, row, col)) << row << "," << col;
          continue;
        }
        frame.insert({c.page, row, col});
        // Starts from the plain line character, 196 for the top and bottom rows and 179 for the
        // sides; the four tests below then replace it at the corners.
        uint8_t expected = (row == c.top || row == c.bottom) ? 196 : 179;
        if (row == c.top && col == c.left) expected = 218;
        if (row == c.top && col == c.right) expected = 191;
        if (row == c.bottom && col == c.left) expected = 192;
        if (row == c.bottom && col == c.right) expected = 217;
        EXPECT_EQ(cell(c.page, row, col), (Cell{expected, 0x52})) << row << "," << col;
      }
    EXPECT_EQ(changed_cells(), frame);
  }
}

TEST_F(TavoScreen, CursorAndPageGoThroughTheBios) {
  set_cursor(6, 40, 1);
  // The last visible row is 24, so a cursor on row 25 is off the screen. Both pages keep their own
  // position, which is why the checks read them separately.
  set_cursor(25, 0, 0);
  EXPECT_EQ(video().cursor[1].row, 6);
  EXPECT_EQ(video().cursor[1].col, 40);
  EXPECT_EQ(video().cursor[0].row, 25);
  EXPECT_EQ(video().cursor[0].col, 0);
  set_cursor(25, 0, 1);  // hides page 1's cursor, page 0's stays
  EXPECT_EQ(video().cursor[1].row, 25);
  EXPECT_EQ(video().cursor[0].row, 25);
  EXPECT_EQ(video().active_page, 0);
  put_cell('X', 0x07, 0, 0, 1);  // drawing on page 1 shows nothing yet
  EXPECT_EQ(video().active_page, 0);
  show_page(1);
  EXPECT_EQ(video().active_page, 1);
  show_page(0);
  EXPECT_EQ(video().active_page, 0);
  // Moving cursors and switching pages must leave the text buffer alone; the one changed cell is
  // the X from put_cell.
  EXPECT_TRUE(changed_cells().size() == 1);
}

TEST_F(TavoScreen, ShowStatusDrawsBannerSeparatorAndMessage) {
  for (int16_t page : {0, 1}) {
    SetUp();
    // Set after SetUp so that the resets there cannot undo it. show_status takes no page argument
    // and draws on back_page.
    back_page = page;
    show_status("");
    for (int col = 0; col < 80; ++col) {
      Cell expected{0x20, 0x10};
      // The nine banner characters sit in columns 2 to 10, so column 2 takes index 0 and column 10
      // index 8. Columns 11 and 13 stay blank on either side of the separator.
      if (col >= 2 && col < 11) expected = {static_cast<uint8_t>("Tavo v1.0"[col - 2]), 0x17};
      if (col == 12) expected = {179, 0x02};
      EXPECT_EQ(cell(page, 24, col), expected) << col;
    }
    EXPECT_EQ(changed_cells().size(), 80u);  // row 24 of the back page only
    // Drawn over the first bar without a new SetUp. The message has 24 characters and fills
    // columns 14 to 37, so column 38 must still be a blank of the bar.
    show_status("Hit any key to Continue.");
    EXPECT_EQ(text_at(video(), page, 24, 14, 24), "Hit any key to Continue.");
    EXPECT_EQ(cell(page, 24, 14).attr, 0x17);
    EXPECT_EQ(cell(page, 24, 38), (Cell{0x20, 0x10}));
  }
}

TEST_F(TavoScreen, MainFrameGoesToTheFrontPageAndShowsTheBackPage) {
  // With back_page at 1 the frame still goes to page 0, while page 1 becomes the visible page,
  // gets an empty bar in row 24 and has its cursor hidden on row 25. Rows 0 to 23 of page 1 must
  // keep the marker, and back_page must come back unchanged.
  back_page = 1;
  draw_main_frame();
  EXPECT_EQ(video().active_page, 1);
  EXPECT_EQ(video().cursor[1].row, 25);
  EXPECT_EQ(video().cursor[1].col, 0);
  EXPECT_EQ(back_page, 1);
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      uint8_t attr = (row == 0 || row == 24) ? 0x10 : 0x20;
      Cell expected{0x20, attr};
      if (row == 0 && col >= 18 && col < 18 + 44) {
        expected = {static_cast<uint8_t>(kTitleLine[col - 18]), 0x15};
      }
      EXPECT_EQ(cell(0, row, col), expected) << row << "," << col;
      if (row == 24) {
        EXPECT_EQ(cell(1, row, col), (Cell{0x20, 0x10}));
      } else {
        EXPECT_TRUE(untouched(1, row, col)) << row << "," << col;
      }
    }
  // The loop above reads kTitleLine at indexes 0 to 43 for columns 18 to 61, so the title must be
  // exactly this long.
  EXPECT_EQ(std::strlen(kTitleLine), 44u);
}

TEST_F(TavoScreen, RestoreScreenLeavesAPlainPageZero) {
  // Moves the palette, the visible page and page 0's cursor away from their plain values first;
  // otherwise the checks below could pass even if restore_screen did nothing.
  back_page = 1;
  load_palette();
  show_page(1);
  set_cursor(10, 10, 0);
  int16_t flag = restore_screen();
  // The BIOS reports the CRT mode byte, not the mode: the flag is 0.
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(video().active_page, 0);
  EXPECT_EQ(video().cursor[0].row, 0);
  EXPECT_EQ(video().cursor[0].col, 0);
  EXPECT_EQ(video().mode, 3);
  EXPECT_EQ(0, std::memcmp(video().palette, bios::kDefaultPalette, 17));
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) EXPECT_EQ(cell(0, row, col), (Cell{0x20, 0x07}));
}

TEST_F(TavoScreen, PaletteIsTheProgramsOwn) {
  load_palette();
  // Written out here instead of taken from a program constant, so that a changed palette value
  // makes the test fail.
  const uint8_t expected[17] = {0x00, 0x08, 0x19, 0x38, 0x24, 0x07, 0x01, 0x3F, 0x14,
                                0x36, 0x01, 0x22, 0x26, 0x06, 0x3F, 0x3F, 0x00};
  EXPECT_EQ(0, std::memcmp(video().palette, expected, 17));
}

// The dialog window as a table of what each cell must hold; cells the
// table does not name stay as they were.
struct DialogCell {
  int row, col;
  Cell cell;
};

// Builds the window in layers, back to front. A later entry for the same position replaces the
// earlier one, so the order of the fills and texts matters and must follow what ends up on top.
std::vector<DialogCell> expected_dialog(LookupAction action) {
  std::vector<DialogCell> cells;
  auto at = [&](int row, int col, Cell cell) {
    for (DialogCell& c : cells)
      if (c.row == row && c.col == col) {
        c.cell = cell;
        return;
      }
    cells.push_back({row, col, cell});
  };
  auto text = [&](int row, int col, const char* s, uint8_t attr) {
    for (int i = 0; s[i]; ++i) at(row, col + i, {static_cast<uint8_t>(s[i]), attr});
  };
  // The shadow is the window's rectangle moved one row down and two columns right. Once the body
  // is laid over it, row 21 and columns 70 and 71 of rows 4 to 20 remain visible.
  for (int row = 4; row <= 21; ++row)
    for (int col = 12; col <= 71; ++col) at(row, col, {0x20, 0x10});
  for (int row = 3; row <= 20; ++row)
    for (int col = 10; col <= 69; ++col) at(row, col, {0x20, 0x50});
  text(4, 32, " Airport Lookup ", 0x57);
  for (int col = 13; col <= 66; ++col) {
    at(7, col, {196, 0x52});
    at(17, col, {196, 0x52});
  }
  for (int row = 8; row <= 16; ++row) {
    at(row, 12, {179, 0x52});
    at(row, 67, {179, 0x52});
    for (int col = 13; col <= 66; ++col) at(row, col, {0x20, 0x10});
  }
  at(7, 12, {218, 0x52});
  at(7, 67, {191, 0x52});
  at(17, 12, {192, 0x52});
  at(17, 67, {217, 0x52});
  text(19, 17, "Show-Info", 0x57);
  text(19, 36, "Print-Info", 0x57);
  text(19, 57, "Quit", 0x57);
  // Indexed by the action's value, so the order must match LookupAction. Each mark leaves one
  // blank beside its label: "Print-Info" covers columns 36 to 45 and has its marks at 34 and 47.
  const int left_mark[] = {15, 34, 55};
  const int right_mark[] = {27, 47, 62};
  at(19, left_mark[action], {0x11, 0x54});
  at(19, right_mark[action], {0x10, 0x54});
  text(6, 26, "Search for", 0x57);
  // The window routine leaves the field's 16 columns in 0x07. In a whole run the opened dialog
  // shows them in 0x14, so the field is drawn again after the window.
  for (int col = 37; col <= 52; ++col) at(6, col, {0x20, 0x07});
  for (int col = 0; col < 80; ++col) at(24, col, {0x20, 0x10});
  text(24, 2, "Tavo v1.0", 0x17);
  at(24, 12, {179, 0x02});
  text(24, 14, "Enter search pattern or use arrow keys to select.", 0x17);
  return cells;
}

TEST_F(TavoScreen, LookupDialogForEachAction) {
  for (LookupAction action : {kShowInfo, kPrintInfo, kQuit}) {
    for (int16_t page : {0, 1}) {
      SetUp();
      back_page = page;
      draw_lookup_dialog(action);
      std::set<std::tuple<int, int, int>> expected_changed;
      // Values are checked cell by cell, and the positions are collected so that the set
      // comparison afterwards also rejects anything drawn outside the table.
      for (const DialogCell& c : expected_dialog(action)) {
        EXPECT_EQ(cell(page, c.row, c.col), c.cell) << "action " << action << " at " << c.row << "," << c.col;
        expected_changed.insert({page, c.row, c.col});
      }
      EXPECT_EQ(changed_cells(), expected_changed) << "action " << action;
    }
  }
}

}  // namespace
