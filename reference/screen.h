#pragma once
// The paged text screen: two pages of the colour text buffer, written cell by
// cell. A screen is drawn on the hidden page (`back_page`) and then shown in
// one step. The operations never clip; callers keep within rows 0-24 and
// columns 0-79.
#include <cstdint>

namespace reference {

// The page that drawing goes to: 1 at load, so that the first screen is
// drawn on page 1 while the BIOS shows the page that the mode set cleared.
extern int16_t back_page;

// Blanks in attr over rows top to bottom - 1 (bottom excluded) and columns
// left to right (right included). Any non-zero page means page 1.
void fill_area(int16_t attr, int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t page);
void put_cell(int16_t ch, int16_t attr, int16_t row, int16_t col, int16_t page);
// The bytes of text from (row, col) on, each taken as an unsigned code.
void put_text(const char* text, int16_t attr, int16_t row, int16_t col, int16_t page);
// A single-line frame with all four bounds included; the inside is not touched.
void draw_box(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attr, int16_t page);
// Row 25 puts the page's cursor out of sight.
void set_cursor(int16_t row, int16_t col, int16_t page);
void show_page(int16_t page);

// Sets the screen's globals to their load values.
void reset_screen_globals();

}  // namespace reference
