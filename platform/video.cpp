/*
 * Holds the text adapter's state in one object and carries out the BIOS video calls on it. Nothing
 * is drawn here: front-ends read the result through state(). The calls that change the state, and
 * text_buffer(), first call screen_touched(); reset_video() does not. Page numbers are cut to 0-7,
 * so they cannot lead outside the buffer or the cursor table.
 */
#include "platform/video.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/machine_internal.h"

namespace bios {

// rgbRGB: bit 5-3 one third of red, green, blue; bits 2-0 two thirds.
const uint8_t kDefaultPalette[kPaletteRegisters] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00,
};

namespace {

constexpr uint16_t kCrtModeByte = 0x30;  // what a VGA BIOS leaves in AL for text modes
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kDefaultAttribute = 0x07;

VideoState& video() { return platform::internal::video(); }

uint8_t* cell(uint8_t page, int row, int col) { return video().buffer + cell_offset(page & 7, row, col); }

// Clamps a block to the screen as the BIOS does; false when nothing is left.
bool clamp_block(uint8_t& top, uint8_t& left, uint8_t& bottom, uint8_t& right) {
  // Only the far edges are clamped. A top of 30 is then greater than the bottom, at most 24, and
  // the block counts as empty.
  bottom = std::min<uint8_t>(bottom, kRows - 1);
  right = std::min<uint8_t>(right, kColumns - 1);
  return top <= bottom && left <= right;
}

void scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  platform::internal::screen_touched();
  if (!clamp_block(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  const uint8_t page = video().active_page;
  // Zero stands for the whole block; with lines equal to height no row is copied and all are
  // blanked.
  if (lines == 0 || lines >= height) lines = static_cast<uint8_t>(height);
  // Rows are filled starting from the edge the text moves towards, so each source row is read
  // before it is overwritten. Scrolling rows 5 to 10 up by 2 copies 7-10 to 5-8, then blanks 9 and
  // 10.
  for (int i = 0; i < height; ++i) {
    // Row i of the block after the scroll comes from row `source` before it.
    const int row = up ? top + i : bottom - i;
    const int source = up ? row + lines : row - lines;
    if (i < height - lines) {
      std::memmove(cell(page, row, left), cell(page, source, left), static_cast<size_t>(width) * 2);
    } else {
      uint8_t* p = cell(page, row, left);
      for (int c = 0; c < width; ++c) {
        p[c * 2] = kBlank;
        p[c * 2 + 1] = attr;
      }
    }
  }
}

}  // namespace

const VideoState& state() { return video(); }

// screen_touched() runs when the pointer is fetched; later writes through it make no call.
uint8_t* text_buffer() {
  platform::internal::screen_touched();
  return video().buffer;
}

// The mode number is stored unchecked, and any mode blanks all eight pages and homes their
// cursors.
uint16_t set_video_mode(uint8_t mode) {
  platform::internal::screen_touched();
  VideoState& v = video();
  for (int i = 0; i < kBufferBytes; i += 2) {
    v.buffer[i] = kBlank;
    v.buffer[i + 1] = kDefaultAttribute;
  }
  v.mode = mode;
  v.active_page = 0;
  for (auto& c : v.cursor) c = {};
  v.cursor_start = 6;
  v.cursor_end = 7;
  std::memcpy(v.palette, kDefaultPalette, sizeof v.palette);
  return kCrtModeByte;
}

uint8_t video_mode() { return video().mode; }

void set_cursor_shape(uint8_t start, uint8_t end) {
  platform::internal::screen_touched();
  video().cursor_start = start;
  video().cursor_end = end;
}

// Positions are stored unchecked; one outside the 80 x 25 screen is how a program hides the
// cursor.
void set_cursor_position(uint8_t page, uint8_t row, uint8_t col) {
  platform::internal::screen_touched();
  video().cursor[page & 7] = {row, col};
}

CursorPosition cursor_position(uint8_t page) { return video().cursor[page & 7]; }

void select_page(uint8_t page) {
  platform::internal::screen_touched();
  video().active_page = page & 7;
}

void scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  scroll(true, lines, attr, top, left, bottom, right);
}

void scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  scroll(false, lines, attr, top, left, bottom, right);
}

void write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count) {
  platform::internal::screen_touched();
  page &= 7;
  const CursorPosition at = video().cursor[page];
  // The cells run on linearly from the cursor, but never past the page.
  int offset = cell_offset(0, at.row, at.col);
  uint8_t* base = video().buffer + cell_offset(page, 0, 0);
  // The limit is the 4096-byte page, not the 4000 visible bytes, so a long run wraps from row to
  // row and can fill the 48 unseen cells after the last row. A cursor at row 30 starts at byte
  // 4800 and writes nothing.
  for (int i = 0; i < count && offset + 1 < kPageBytes; ++i, offset += 2) {
    base[offset] = ch;
    base[offset + 1] = attr;
  }
}

void set_all_palette_registers(const uint8_t table[kPaletteRegisters]) {
  platform::internal::screen_touched();
  std::memcpy(video().palette, table, kPaletteRegisters);
}

}  // namespace bios

namespace platform::internal {

// Built on first use, so it is ready however early it is called. The buffer and palette are all
// zero until reset_video() or set_video_mode() fills them.
bios::VideoState& video() {
  static bios::VideoState state;
  return state;
}

void reset_video() {
  bios::VideoState& v = video();
  // Restores mode, page and cursors to their defaults but zeroes the buffer and palette, so both
  // are filled afterwards.
  v = bios::VideoState{};
  for (int i = 0; i < bios::kBufferBytes; i += 2) {
    v.buffer[i] = 0x20;
    v.buffer[i + 1] = 0x07;
  }
  std::memcpy(v.palette, bios::kDefaultPalette, sizeof v.palette);
}

}  // namespace platform::internal
