/*
 * Writes characters and attributes straight into the two pages of the text buffer, and leaves
 * cursor and page selection to the BIOS. Every drawing function finds its cells through
 * cell_address and takes the page as an argument; back_page is only the value that callers usually
 * pass, and showing a page does not change it.
 */
#include "reference/screen.h"

#include "platform/video.h"

namespace reference {

int16_t back_page = 1;

namespace {

// The offset of row 1 on page 0 is the length of one row in bytes.
constexpr int kRowBytes = bios::cell_offset(0, 1, 0);
constexpr uint8_t kBlank = 0x20;

constexpr uint8_t kHorizontal = 196;
constexpr uint8_t kVertical = 179;
constexpr uint8_t kTopLeft = 218;
constexpr uint8_t kTopRight = 191;
constexpr uint8_t kBottomLeft = 192;
constexpr uint8_t kBottomRight = 217;

uint8_t* cell_address(int16_t row, int16_t col, int16_t page) {
  return bios::text_buffer() + bios::cell_offset(page ? 1 : 0, row, col);
}

}  // namespace

// Rows 24 to 25 with columns 0 to 79 mean the 80 cells of row 24 alone. Nothing is drawn when
// bottom is not below top.
void fill_area(int16_t attr, int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t page) {
  uint8_t* row_start = cell_address(top, left, page);
  for (int row = top; row < bottom; ++row, row_start += kRowBytes) {
    uint8_t* cell = row_start;
    for (int col = left; col <= right; ++col, cell += 2) {
      cell[0] = kBlank;
      cell[1] = static_cast<uint8_t>(attr);
    }
  }
}

// A cell is two bytes, the character and then its attribute; only the low byte of each argument is
// kept.
void put_cell(int16_t ch, int16_t attr, int16_t row, int16_t col, int16_t page) {
  uint8_t* cell = cell_address(row, col, page);
  cell[0] = static_cast<uint8_t>(ch);
  cell[1] = static_cast<uint8_t>(attr);
}

// There is no wrapping or clipping: text that passes column 79 runs on into the memory of the next
// row.
void put_text(const char* text, int16_t attr, int16_t row, int16_t col, int16_t page) {
  for (const char* c = text; *c; ++c, ++col) {
    put_cell(static_cast<unsigned char>(*c), attr, row, col, page);
  }
}

void draw_box(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attr, int16_t page) {
  for (int16_t col = left; col < right; ++col) {
    put_cell(kHorizontal, attr, top, col, page);
    put_cell(kHorizontal, attr, bottom, col, page);
  }
  for (int16_t row = top; row < bottom; ++row) {
    put_cell(kVertical, attr, row, left, page);
    put_cell(kVertical, attr, row, right, page);
  }
  // The corners come last because the edge loops have put line characters on some of them and left
  // others untouched.
  put_cell(kTopLeft, attr, top, left, page);
  put_cell(kTopRight, attr, top, right, page);
  put_cell(kBottomLeft, attr, bottom, left, page);
  put_cell(kBottomRight, attr, bottom, right, page);
}

void set_cursor(int16_t row, int16_t col, int16_t page) {
  bios::set_cursor_position(static_cast<uint8_t>(page), static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

void show_page(int16_t page) { bios::select_page(static_cast<uint8_t>(page)); }

void reset_screen_globals() { back_page = 1; }

}  // namespace reference
