/*
 * Draws framed text windows cell by cell through the BIOS video calls and remembers the bounds of
 * the last one opened. open_window draws in screen coordinates and sets those bounds; the window_
 * functions add them to their own rows and columns, so they draw in the wrong place unless the
 * intended window was opened last. Nothing saves what a window covers.
 */
#include "installer/window.h"

#include <cstring>

#include "platform/video.h"

namespace installer {

Window window;

namespace {
constexpr uint8_t kPage = 0;
// The screen's rows are 0 to 24, so this is the first one below it.
constexpr uint8_t kHiddenRow = 25;

// The BIOS writes at the cursor, so each cell drawn also moves it; callers that want it hidden
// must park it afterwards.
void put_cell(uint8_t ch, uint8_t attr, int row, int col) {
  move_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
  write_char(ch, attr);
}

// A title or footer centred on a border row, between its two brackets.
void put_border_text(const char* text, uint8_t bracket_attr, uint8_t text_attr, int row, int left,
                     int right) {
  // For an 18-character title between columns 21 and 58, start is (79 - 18) / 2 = 30, with the
  // brackets at 29 and 48. The length is not checked against the frame.
  int length = static_cast<int>(std::strlen(text));
  if (length == 0) return;
  int start = (left + right - length) / 2;
  // Division truncates toward zero, so -3 / 2 gives -1 and needs the step down to -2.
  if (left + right - length < 0 && (left + right - length) % 2 != 0) --start;  // round down
  put_cell(frame::kOpenBracket, bracket_attr, row, start - 1);
  for (int i = 0; i < length; ++i) {
    put_cell(static_cast<uint8_t>(text[i]), text_attr, row, start + i);
  }
  put_cell(frame::kCloseBracket, bracket_attr, row, start + length);
}
}  // namespace

void clear_block(uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  // A line count of 0 makes the scroll service blank the whole rectangle instead of shifting it.
  bios::scroll_down(0, attr, top, left, bottom, right);
}

void move_cursor(uint8_t row, uint8_t col) { bios::set_cursor_position(kPage, row, col); }

void write_char(uint8_t ch, uint8_t attr) { bios::write_char_attr(kPage, ch, attr, 1); }

void set_cursor_lines(uint8_t start, uint8_t end) { bios::set_cursor_shape(start, end); }

int set_video_mode(uint8_t mode) {
  bios::set_video_mode(mode);
  return bios::video_mode() == mode ? 0 : 1;
}

void open_window(const char* title, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                 const char* footer, uint8_t text_attr) {
  window = Window{top, left, bottom, right};
  clear_block(attr, top, left, bottom, right);
  // Both loops leave out the corners, which get their own characters below. The titles come last
  // because they overwrite part of the border.
  for (int c = left + 1; c <= right - 1; ++c) {
    put_cell(frame::kHorizontal, attr, top, c);
    put_cell(frame::kHorizontal, attr, bottom, c);
  }
  for (int r = top + 1; r <= bottom - 1; ++r) {
    put_cell(frame::kVertical, attr, r, left);
    put_cell(frame::kVertical, attr, r, right);
  }
  put_cell(frame::kTopLeft, attr, top, left);
  put_cell(frame::kTopRight, attr, top, right);
  put_cell(frame::kBottomLeft, attr, bottom, left);
  put_cell(frame::kBottomRight, attr, bottom, right);
  put_border_text(title, attr, text_attr, top, left, right);
  put_border_text(footer, attr, text_attr, bottom, left, right);
  move_cursor(kHiddenRow, 0);
}

void open_progress_window(const char* title) {
  open_window(title, kWindowAttr, 7, 21, 14, 58, "", kTitleAttr);
}

void clear_window(uint8_t attr) {
  clear_block(attr, static_cast<uint8_t>(window.top_row), static_cast<uint8_t>(window.left_col),
              static_cast<uint8_t>(window.bottom_row), static_cast<uint8_t>(window.right_col));
}

void window_cursor(uint8_t row, uint8_t col) {
  // Row 0 is the frame's top border, where no text cursor is needed, so it can serve as the
  // request to hide it.
  if (row == 0) {
    move_cursor(kHiddenRow, 0);
  } else {
    move_cursor(static_cast<uint8_t>(window.top_row + row), static_cast<uint8_t>(window.left_col + col));
  }
}

void window_char(uint8_t ch, uint8_t attr, uint8_t row, uint8_t col) {
  put_cell(ch, attr, window.top_row + row, window.left_col + col);
}

void window_text(const char* text, uint8_t attr, uint8_t row, uint8_t col) {
  // There is no wrapping, clipping or blanking of what follows: a shorter text written over a
  // longer one needs trailing spaces to cover it.
  for (int i = 0; text[i] != '\0'; ++i) {
    window_char(static_cast<uint8_t>(text[i]), attr, row, static_cast<uint8_t>(col + i));
  }
}

void reset_window() { window = Window{}; }

}  // namespace installer
