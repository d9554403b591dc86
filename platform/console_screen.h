#pragma once
// The text adapter's visible page as Windows console cells.
//
// The console is drawn through its cell buffer rather than VT sequences:
// every Windows console has that buffer, and Wine's console takes VT
// sequences as plain text. A cell is a UTF-16 character and an attribute
// whose bits are a PC's (foreground in 0-3, background in 4-7), each colour
// one of the console's 16. Plain data, built and tested on every host.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"

namespace platform {

struct ConsoleCell {
  char16_t glyph = u' ';
  uint16_t attributes = 0x07;
  bool operator==(const ConsoleCell&) const = default;
};

using ConsolePage = std::array<ConsoleCell, bios::kColumns * bios::kRows>;

// The console's colour index (1 blue, 2 green, 4 red, 8 bright) nearest to
// the colour of a palette register.
uint16_t console_color(const bios::VideoState& state, int palette_register);
// The console's underline attribute bit (COMMON_LVB_UNDERSCORE).
constexpr uint16_t kConsoleUnderline = 0x8000;

// The console attribute that shows a PC attribute under the palette
// registers; bit 7 (blink) is ignored. In monochrome (NO_COLOR) only grey,
// white and black, reversed, bright or underlined as a monochrome screen
// would show the two colours.
uint16_t console_attribute(const bios::VideoState& state, uint8_t attr, bool monochrome = false);
// The visible page: CP437 glyphs (those of codes 0-31 and 127 included) as
// Unicode, attributes through the palette.
ConsolePage console_page(const bios::VideoState& state, bool monochrome = false);

// How the console's cursor shows the visible page's: hidden, or visible
// with the share of the cell it fills (the console's cursor size, 1-100).
struct ConsoleCursor {
  bool visible = false;
  int row = 0, col = 0;
  int size = 25;
  bool operator==(const ConsoleCursor&) const = default;
};
ConsoleCursor console_cursor(const bios::VideoState& state);

// The message a console smaller than 80 x 25 shows, wrapped to its width.
std::vector<std::u16string> too_small_lines(int columns, int rows);

}  // namespace platform
