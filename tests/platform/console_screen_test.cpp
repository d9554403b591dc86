// The visible page as Windows console cells: attributes through the palette
// registers, glyphs, the cursor, and the message for a console too small.
#include "platform/console_screen.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::console_attribute;

bios::VideoState default_state() {
  bios::VideoState state;
  std::memcpy(state.palette, bios::kDefaultPalette, sizeof state.palette);
  return state;
}

void put(bios::VideoState& state, int page, int row, int col, uint8_t code, uint8_t attr) {
  uint8_t* cell = state.buffer + bios::cell_offset(page, row, col);
  cell[0] = code;
  cell[1] = attr;
}

TEST(ConsoleScreen, DefaultPaletteGivesEveryAttributeUnchanged) {
  // The console's 16 colours are the PC's, in the PC's order.
  const bios::VideoState state = default_state();
  for (int attr = 0; attr < 128; ++attr)
    EXPECT_EQ(console_attribute(state, static_cast<uint8_t>(attr)), attr) << attr;
  EXPECT_EQ(console_attribute(state, 0x9F), 0x1F) << "blink is ignored";
}

TEST(ConsoleScreen, AttributesFollowThePaletteRegisters) {
  bios::VideoState state = default_state();
  state.palette[1] = 0x3F;   // register 1 white
  state.palette[7] = 0x04;   // register 7 red
  state.palette[14] = 0x01;  // register 14 blue
  EXPECT_EQ(console_attribute(state, 0x01), 0x0F);
  EXPECT_EQ(console_attribute(state, 0x17), 0xF4);
  EXPECT_EQ(console_attribute(state, 0x7E), 0x41);
}

TEST(ConsoleScreen, MonochromeShowsTheTwoColoursApart) {
  // As the terminal's NO_COLOR look: a shaded ground reversed, bright text
  // bright, text lighter than its shaded ground underlined.
  const bios::VideoState state = default_state();
  EXPECT_EQ(console_attribute(state, 0x07, true), 0x07);
  EXPECT_EQ(console_attribute(state, 0x0F, true), 0x0F);
  EXPECT_EQ(console_attribute(state, 0x70, true), 0xF0);
  EXPECT_EQ(console_attribute(state, 0x1F, true), 0x0F);
  EXPECT_EQ(console_attribute(state, 0x7F, true), 0xF0 | platform::kConsoleUnderline);
}

TEST(ConsoleScreen, PageCellsAreGlyphsOfTheVisiblePage) {
  bios::VideoState state = default_state();
  put(state, 0, 0, 0, 'A', 0x07);
  put(state, 1, 0, 0, 0x01, 0x1F);
  put(state, 1, 24, 79, 0xCD, 0x4E);
  state.active_page = 1;
  const platform::ConsolePage page = platform::console_page(state);
  EXPECT_EQ(page[0], (platform::ConsoleCell{u'\u263a', 0x1F}));
  EXPECT_EQ(page[24 * 80 + 79], (platform::ConsoleCell{u'\u2550', 0x4E}));
  EXPECT_EQ(page[1], (platform::ConsoleCell{u' ', 0x00})) << "an empty cell is a blank on black";
}

TEST(ConsoleScreen, CursorShowsAsTheVisiblePagesCursor) {
  bios::VideoState state = default_state();
  state.cursor[0] = {3, 7};
  state.cursor_start = 6;
  state.cursor_end = 7;
  EXPECT_EQ(platform::console_cursor(state), (platform::ConsoleCursor{true, 3, 7, 25}));
  state.cursor_start = 0;
  EXPECT_EQ(platform::console_cursor(state), (platform::ConsoleCursor{true, 3, 7, 100}));
  state.cursor_start = 0x20;  // switched off
  EXPECT_FALSE(platform::console_cursor(state).visible);
  state.cursor_start = 6;
  state.cursor[0] = {25, 0};  // parked below the screen
  EXPECT_FALSE(platform::console_cursor(state).visible);
  state.cursor[0] = {3, 7};
  state.active_page = 2;  // page 2's cursor is at 0,0
  EXPECT_EQ(platform::console_cursor(state), (platform::ConsoleCursor{true, 0, 0, 25}));
}

TEST(ConsoleScreen, TooSmallMessageWrapsToTheWidth) {
  EXPECT_EQ(platform::too_small_lines(79, 25),
            std::vector<std::u16string>{u"Terminal too small: need 80 x 25, have 79 x 25"});
  EXPECT_EQ(platform::too_small_lines(20, 10),
            (std::vector<std::u16string>{u"Terminal too small: ", u"need 80 x 25, have 2", u"0 x 10"}));
  EXPECT_EQ(platform::too_small_lines(20, 2),
            (std::vector<std::u16string>{u"Terminal too small: ", u"need 80 x 25, have 2"}));
}

}  // namespace
