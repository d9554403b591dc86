/*
 * Checks the installer's window drawing by calling it on a booted machine and reading characters,
 * attributes and the cursor back from display page 0. open_window draws a frame and stores its
 * bounds in the shared window variable, which window_text, window_char, window_cursor and
 * clear_window then use to place their output. reset_window makes positions count from the
 * screen's corner again. The fixture clears the screen before each test, so a cell that is not a
 * blank with attribute 0x07 was drawn by the test itself.
 */
#include "installer/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/installer/screen_cells.h"
#include "tests/support/sandbox.h"

using namespace installer;

namespace {

using installer_test::attrs_are;
using installer_test::cell_attr;
using installer_test::cell_char;
using installer_test::row_bytes;
using installer_test::screen_dump;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.boot("");
    // window is global and would otherwise keep the bounds set by an earlier test in the same
    // process.
    reset_window();
    bios::set_video_mode(3);
  }
  testing_support::Sandbox box;
};

TEST_F(WindowTest, BeforeAnyWindowPositionsAreScreenPositions) {
  window_text("abc", 0x4E, 3, 5);
  EXPECT_EQ(row_bytes(3, 5, 3), "abc");
  EXPECT_TRUE(attrs_are(bios::state(), 3, 5, 3, 0x4E));
  EXPECT_EQ(cell_char(3, 4), ' ');
  EXPECT_EQ(cell_char(3, 8), ' ');
  // The cursor stays on the last character written.
  EXPECT_EQ(bios::state().cursor[0].row, 3);
  // The text starts in column 5 and has 3 characters: 5 + 3 - 1 = 7.
  EXPECT_EQ(bios::state().cursor[0].col, 7);
}

TEST_F(WindowTest, DialogWindowCentresItsTitleAndFooter) {
  open_window("ABCDEFGHIJKLMNOP", 0x31, 4, 15, 19, 64, "Press F1 for help", 0x3E);
  EXPECT_EQ(window.top_row, 4);
  EXPECT_EQ(window.left_col, 15);
  EXPECT_EQ(window.bottom_row, 19);
  EXPECT_EQ(window.right_col, 64);

  // The 16 characters of the title start at (15 + 64 - 16) / 2 = 31, rounded down, with an end
  // piece of the frame line in columns 30 and 47. The footer has 17, also starts at 31, and so
  // ends one column later.
  EXPECT_EQ(cell_char(4, 30), 181) << screen_dump();
  EXPECT_EQ(cell_attr(4, 30), 0x31);
  EXPECT_EQ(row_bytes(4, 31, 16), "ABCDEFGHIJKLMNOP");
  EXPECT_TRUE(attrs_are(bios::state(), 4, 31, 16, 0x3E));
  EXPECT_EQ(cell_char(4, 47), 198);
  EXPECT_EQ(cell_attr(4, 47), 0x31);
  EXPECT_EQ(cell_char(4, 29), 205);
  EXPECT_EQ(cell_char(4, 48), 205);

  EXPECT_EQ(cell_char(19, 30), 181);
  EXPECT_EQ(row_bytes(19, 31, 17), "Press F1 for help");
  EXPECT_TRUE(attrs_are(bios::state(), 19, 31, 17, 0x3E));
  EXPECT_EQ(cell_char(19, 48), 198);
  EXPECT_EQ(cell_attr(19, 48), 0x31);

  // Out of sight after drawing.
  EXPECT_EQ(bios::state().cursor[0].row, 25);
  EXPECT_EQ(bios::state().cursor[0].col, 0);
}

TEST_F(WindowTest, WindowWithoutTextsIsAPlainFrame) {
  open_window("", 0x31, 7, 21, 14, 58, "", 0x3E);
  // In CP437 the frame has double horizontal and single vertical lines. Columns 21 to 58 are 38
  // cells: two corners and 36 cells of line.
  std::string top(1, static_cast<char>(213));
  std::string bottom(1, static_cast<char>(212));
  top += std::string(36, static_cast<char>(205)) + static_cast<char>(184);
  bottom += std::string(36, static_cast<char>(205)) + static_cast<char>(190);
  EXPECT_EQ(row_bytes(7, 21, 38), top) << screen_dump();
  EXPECT_EQ(row_bytes(14, 21, 38), bottom);
  EXPECT_TRUE(attrs_are(bios::state(), 7, 21, 38, 0x31));
  EXPECT_TRUE(attrs_are(bios::state(), 14, 21, 38, 0x31));
  for (int r = 8; r <= 13; ++r) {
    EXPECT_EQ(cell_char(r, 21), 179) << r;
    EXPECT_EQ(cell_char(r, 58), 179) << r;
    EXPECT_EQ(row_bytes(r, 22, 36), std::string(36, ' ')) << r;
    EXPECT_TRUE(attrs_are(bios::state(), r, 21, 38, 0x31)) << r;
  }
  // Nothing outside the frame is touched.
  EXPECT_EQ(cell_attr(6, 21), 0x07);
  EXPECT_EQ(cell_attr(7, 20), 0x07);
  EXPECT_EQ(cell_attr(7, 59), 0x07);
  EXPECT_EQ(cell_attr(15, 58), 0x07);
}

TEST_F(WindowTest, CentringRoundsDown) {
  struct Case {
    uint8_t left, right;
    const char* title;
    int start;
  };
  const Case cases[] = {
      {0, 9, "abc", 3},    // (0 + 9 - 3) / 2 = 3
      {0, 10, "abc", 3},   // 3.5 rounds down
      {10, 30, "ab", 19},  // (40 - 2) / 2
      {10, 31, "ab", 19},  // 19.5 rounds down
  };
  for (const Case& c : cases) {
    // Clears the previous case's frame, whose title could otherwise satisfy the checks of this
    // one.
    bios::set_video_mode(3);
    open_window(c.title, 0x31, 2, c.left, 6, c.right, "", 0x3E);
    int n = static_cast<int>(std::strlen(c.title));
    EXPECT_EQ(cell_char(2, c.start - 1), 181) << c.title << " " << int{c.right};
    EXPECT_EQ(row_bytes(2, c.start, n), c.title);
    EXPECT_EQ(cell_char(2, c.start + n), 198);
  }
}

TEST_F(WindowTest, RelativeDrawingFollowsTheWindow) {
  open_window("T", 0x31, 9, 12, 15, 67, "", 0x3E);
  // Position (0, 0) is the frame's top left corner, so (1, 1) is the first cell inside: 9 + 1 = 10
  // and 12 + 1 = 13.
  window_char('x', 0x1F, 1, 1);
  EXPECT_EQ(cell_char(10, 13), 'x');
  EXPECT_EQ(cell_attr(10, 13), 0x1F);
  EXPECT_EQ(bios::state().cursor[0].row, 10);
  EXPECT_EQ(bios::state().cursor[0].col, 13);

  window_text("hello", 0x34, 2, 5);
  EXPECT_EQ(row_bytes(11, 17, 5), "hello");
  EXPECT_TRUE(attrs_are(bios::state(), 11, 17, 5, 0x34));
  // Starts at 12 + 5 = 17 and ends on the fifth letter, in column 21.
  EXPECT_EQ(bios::state().cursor[0].col, 21);

  // An empty text writes nothing and leaves the cursor.
  window_text("", 0x34, 4, 4);
  EXPECT_EQ(bios::state().cursor[0].row, 11);
  EXPECT_EQ(bios::state().cursor[0].col, 21);
}

TEST_F(WindowTest, WindowCursorParksForRowZero) {
  open_window("", 0x31, 4, 15, 19, 64, "", 0x3E);
  struct Case {
    uint8_t row, col;
    uint8_t screen_row, screen_col;
  };
  // Row 0 parks the cursor whatever the column is. Column 0 has no such meaning: (3, 0) lands on
  // the left frame line at (7, 15).
  const Case cases[] = {
      {1, 1, 5, 16}, {0, 0, 25, 0}, {0, 7, 25, 0}, {7, 30, 11, 45}, {3, 0, 7, 15},
  };
  for (const Case& c : cases) {
    window_cursor(c.row, c.col);
    EXPECT_EQ(bios::state().cursor[0].row, c.screen_row) << int{c.row} << "," << int{c.col};
    EXPECT_EQ(bios::state().cursor[0].col, c.screen_col) << int{c.row} << "," << int{c.col};
  }
}

TEST_F(WindowTest, ClearWindowBlanksTheFrameAndKeepsTheWindow) {
  open_window("Installing Scenery", 0x31, 7, 21, 14, 58, "", 0x3E);
  clear_window(0x00);
  for (int r = 7; r <= 14; ++r) {
    EXPECT_EQ(row_bytes(r, 21, 38), std::string(38, ' ')) << r;
    EXPECT_TRUE(attrs_are(bios::state(), r, 21, 38, 0x00)) << r;
  }
  EXPECT_EQ(cell_attr(7, 20), 0x07);
  EXPECT_EQ(cell_attr(15, 21), 0x07);
  EXPECT_EQ(window.top_row, 7);
  EXPECT_EQ(window.right_col, 58);
  // The stored bounds outlive the clearing, so text still lands relative to the old frame: 7 + 1 =
  // 8 and 21 + 1 = 22.
  window_text("z", 0x31, 1, 1);
  EXPECT_EQ(cell_char(8, 22), 'z');
}

TEST_F(WindowTest, ClearBlockIncludesAllFourBounds) {
  clear_block(0x1F, 2, 3, 4, 6);
  // The loops reach one cell beyond the block on each side, so a bound that is off by one shows up
  // either way.
  for (int r = 1; r <= 5; ++r) {
    for (int c = 2; c <= 7; ++c) {
      bool inside = r >= 2 && r <= 4 && c >= 3 && c <= 6;
      EXPECT_EQ(cell_attr(r, c), inside ? 0x1F : 0x07) << r << "," << c;
    }
  }
}

TEST_F(WindowTest, BiosWrappers) {
  move_cursor(12, 40);
  EXPECT_EQ(bios::state().cursor[0].row, 12);
  EXPECT_EQ(bios::state().cursor[0].col, 40);
  write_char(219, 0x71);
  EXPECT_EQ(cell_char(12, 40), 219);
  EXPECT_EQ(cell_attr(12, 40), 0x71);
  EXPECT_EQ(cell_char(12, 41), ' ');  // one character only
  // write_char leaves the cursor where it was, so a caller writing several characters has to move
  // it between them.
  EXPECT_EQ(bios::state().cursor[0].col, 40);

  set_cursor_lines(0, 8);
  EXPECT_EQ(bios::state().cursor_start, 0);
  EXPECT_EQ(bios::state().cursor_end, 8);

  // The unqualified call is the installer's own wrapper, while the fixture sets the mode through
  // bios directly.
  EXPECT_EQ(set_video_mode(3), 0);
  EXPECT_EQ(bios::video_mode(), 3);
  EXPECT_EQ(cell_char(12, 40), ' ');  // the mode set cleared the screen
}

}  // namespace
