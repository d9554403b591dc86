#pragma once
// The line editor: one line of text edited in a field of fixed width inside
// the current Window, scrolling sideways when the text is longer.
#include <cstdint>

#include "common/read_key.h"

namespace installer {

// Longest text the editor holds, without its terminator.
constexpr int kEditTextMax = 79;

// Cursor shapes (scan lines): an underline in insert mode, a block in
// overwrite mode.
constexpr uint8_t kInsertCursorStart = 6;
constexpr uint8_t kInsertCursorEnd = 7;
constexpr uint8_t kOverwriteCursorStart = 0;
constexpr uint8_t kOverwriteCursorEnd = 8;

// Edits text (an 80-byte buffer holding a zero-terminated text) in a field of
// `width` cells (less than 79) at window-relative (row, col), row not 0.
// Returns the key that ended the editing: Enter, Up and Down store the
// edited text back into the buffer; Esc and F1 leave it as it was.
common::KeyCode edit_field(char* text, uint8_t attr, uint8_t row, uint8_t col, uint8_t width);

}  // namespace installer
