/*
 * Drives the BIOS-style text screen calls and reads back the shared state() to see what they left
 * in the buffer, palette and cursor. The fixture boots a sandbox before each test; the screen
 * itself is reached through a global accessor and not through the fixture. Character writes name
 * their page, whereas scrolls act on the active page, so the scroll tests depend on which page is
 * selected.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/sandbox.h"

namespace {

using bios::state;

uint8_t ch(int page, int row, int col) { return state().buffer[bios::cell_offset(page, row, col)]; }
uint8_t attr(int page, int row, int col) { return state().buffer[bios::cell_offset(page, row, col) + 1]; }

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { box.boot(""); }
  testing_support::Sandbox box;
};

TEST_F(VideoTest, ModeSetClearsEverythingAndRestoresDefaults) {
  // Fills codes and attributes on all pages with a value that the mode set must replace, so a byte
  // it skipped would show up below.
  std::memset(bios::text_buffer(), 0x41, bios::kBufferBytes);
  const uint8_t loaded[17] = {0x00, 0x08, 0x19, 0x38, 0x24, 0x07, 0x01, 0x3F, 0x14,
                              0x36, 0x01, 0x22, 0x26, 0x06, 0x3F, 0x3F, 0x00};
  bios::set_all_palette_registers(loaded);
  EXPECT_EQ(std::memcmp(state().palette, loaded, 17), 0);
  bios::select_page(1);
  bios::set_cursor_shape(0, 8);
  bios::set_cursor_position(1, 5, 6);

  EXPECT_EQ(bios::set_video_mode(3), 0x30);  // AL: the CRT mode byte
  EXPECT_EQ(bios::video_mode(), 3);
  EXPECT_EQ(state().active_page, 0);
  EXPECT_EQ(state().cursor_start, 6);
  EXPECT_EQ(state().cursor_end, 7);
  EXPECT_EQ(bios::cursor_position(1).row, 0);
  EXPECT_EQ(std::memcmp(state().palette, bios::kDefaultPalette, 17), 0);
  const uint8_t ega[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  EXPECT_EQ(std::memcmp(state().palette, ega, 16), 0);
  for (int i = 0; i < bios::kBufferBytes; i += 2) {
    ASSERT_EQ(state().buffer[i], 0x20) << i;
    ASSERT_EQ(state().buffer[i + 1], 0x07) << i;
  }
}

TEST_F(VideoTest, WriteCharacterAtTheCursorOfAPage) {
  bios::set_cursor_position(0, 3, 78);
  // Three cells from column 78 are 78 and 79 of row 3 and column 0 of row 4.
  bios::write_char_attr(0, 0xCD, 0x31, 3);  // runs on into the next row
  EXPECT_EQ(ch(0, 3, 78), 0xCD);
  EXPECT_EQ(attr(0, 3, 79), 0x31);
  EXPECT_EQ(ch(0, 4, 0), 0xCD);
  EXPECT_EQ(ch(0, 4, 1), 0x20);
  EXPECT_EQ(bios::cursor_position(0).col, 78);  // the cursor does not move
  bios::set_cursor_position(2, 0, 0);
  bios::write_char_attr(2, 'x', 0x12, 1);
  EXPECT_EQ(ch(2, 0, 0), 'x');
  EXPECT_EQ(ch(0, 0, 0), 0x20);
  // Out of sight and at the end of a page: nothing spills into the next page.
  bios::set_cursor_position(0, 25, 79);
  bios::write_char_attr(0, 'y', 0x07, 500);
  EXPECT_EQ(ch(1, 0, 0), 0x20);
}

TEST_F(VideoTest, ScrollBlanksBlocksWithBothBoundsIncluded) {
  // Gives each row its own letter, so a moved line can be told by its text.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      bios::set_cursor_position(0, static_cast<uint8_t>(r), static_cast<uint8_t>(c));
      bios::write_char_attr(0, static_cast<uint8_t>('A' + r), 0x07, 1);
    }
  // A count of 0 blanks the whole block with the given attribute instead of moving lines.
  bios::scroll_down(0, 0x31, 7, 21, 14, 58);
  EXPECT_EQ(ch(0, 7, 21), 0x20);
  EXPECT_EQ(attr(0, 14, 58), 0x31);
  EXPECT_EQ(ch(0, 6, 21), 'A' + 6);
  EXPECT_EQ(ch(0, 15, 58), 'A' + 15);
  EXPECT_EQ(ch(0, 7, 20), 'A' + 7);
  EXPECT_EQ(ch(0, 7, 59), 'A' + 7);

  bios::scroll_up(1, 0x70, 0, 0, 2, 79);  // one line up
  EXPECT_EQ(ch(0, 0, 0), 'B');
  EXPECT_EQ(ch(0, 1, 0), 'C');
  EXPECT_EQ(ch(0, 2, 0), 0x20);
  EXPECT_EQ(attr(0, 2, 0), 0x70);
  bios::scroll_down(1, 0x70, 20, 0, 24, 79);
  // The old row 20 has moved down one line, and the freed row 20 takes the new attribute.
  EXPECT_EQ(ch(0, 21, 0), 'A' + 20);
  EXPECT_EQ(attr(0, 20, 5), 0x70);

  bios::scroll_down(0, 0x00, 0, 0, 24, 79);  // the whole screen
  for (int i = 0; i < 4000; i += 2) ASSERT_EQ(state().buffer[i + 1], 0x00);
  // 80 x 25 cells take 4000 bytes, so 4001 is the attribute just after the last visible cell.
  EXPECT_EQ(state().buffer[4001], 0x07);  // beyond the visible rows
}

TEST_F(VideoTest, ScrollWorksOnTheVisiblePageOnly) {
  bios::select_page(1);
  bios::scroll_down(0, 0x44, 0, 0, 0, 0);
  EXPECT_EQ(attr(1, 0, 0), 0x44);
  EXPECT_EQ(attr(0, 0, 0), 0x07);
}

}  // namespace
