#pragma once
// The colour text adapter and the BIOS video service (INT 10h).
//
// The text buffer holds eight pages of 4096 bytes; cell (row, col) of page p
// is at byte p * 4096 + (row * 80 + col) * 2: character, then attribute.
#include <cstdint>

namespace bios {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kPageBytes = 4096;
constexpr int kPageCount = 8;
constexpr int kBufferBytes = kPageBytes * kPageCount;
constexpr int kPaletteRegisters = 17;  // 16 attribute colours and the border

// Where cell (row, col) of page p starts in the text buffer: its character,
// then its attribute.
constexpr int cell_offset(int page, int row, int col) {
  return page * kPageBytes + (row * kColumns + col) * 2;
}

struct CursorPosition {
  uint8_t row = 0;
  uint8_t col = 0;
};

struct VideoState {
  uint8_t buffer[kBufferBytes] = {};
  uint8_t mode = 3;
  uint8_t active_page = 0;
  CursorPosition cursor[kPageCount] = {};
  uint8_t cursor_start = 6;  // scan lines of the cursor shape
  uint8_t cursor_end = 7;
  uint8_t palette[kPaletteRegisters] = {};  // EGA 6-bit values: rgbRGB
};

// The standard EGA palette, registers 0-15 and the border.
extern const uint8_t kDefaultPalette[kPaletteRegisters];

// The adapter's whole state, for front-ends and tests.
const VideoState& state();

// The text buffer (segment B800h), for programs that write it directly.
uint8_t* text_buffer();

// AH=00h: set the video mode. Clears the buffer, shows page 0, restores the
// default palette and cursor shape. Returns AX as the BIOS leaves it: AH 0,
// AL the CRT mode byte (0x30 for the text modes, as VGA BIOSes report it).
uint16_t set_video_mode(uint8_t mode);
// AH=0Fh: the current mode (AL).
uint8_t video_mode();
// AH=01h: the cursor shape as start and end scan lines.
void set_cursor_shape(uint8_t start, uint8_t end);
// AH=02h: the cursor position of a page. Row 25 puts it out of sight.
void set_cursor_position(uint8_t page, uint8_t row, uint8_t col);
// AH=03h.
CursorPosition cursor_position(uint8_t page);
// AH=05h: the visible page.
void select_page(uint8_t page);
// AH=06h / AH=07h on the visible page: scroll a block up or down by lines,
// blanking the lines that come in with attr; lines 0 blanks the whole block.
// Both bounds are included.
void scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
void scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
// AH=09h: count copies of ch in attr at the page's cursor; the cursor stays.
void write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count);
// AX=1002h: all 16 palette registers and the border from a 17-byte table.
void set_all_palette_registers(const uint8_t table[kPaletteRegisters]);

}  // namespace bios
