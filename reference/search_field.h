#pragma once
// The lookup dialog's search field: the text being typed and the part of it
// that the field shows. A value with no screen and no globals; the key loop
// draws it and carries out what a key asks of the list.
#include <cstdint>

#include "common/read_key.h"

namespace reference {

// What a key asks of the dialog beyond the field itself.
struct FieldKeyResult {
  bool select_first_line = false;    // the highlight goes back to line 0
  bool ends_first_key = false;       // first_key_pending is cleared
  bool forgets_first_page = false;   // the held first page is read again
  bool forgets_search_page = false;  // the held search page is searched again
  friend bool operator==(const FieldKeyResult&, const FieldKeyResult&) = default;
};

struct SearchField {
  static constexpr int16_t kMaxText = 79;  // characters; with the zero byte 80

  char text[kMaxText + 1] = {};
  int16_t width = 16;
  int16_t cursor = 0;  // the cursor's column within the field, 0 to width - 1
  int16_t scroll = 0;  // the first text character shown, 0 to 79 - width

  // The field with the first 79 characters of start, the cursor as typing
  // them into an empty field would have left it: after the text's end, or in
  // the last column with the text scrolled.
  static SearchField open(const char* start, int16_t width);

  int16_t length() const;
  // The text position that editing acts on: cursor + scroll, kept within
  // the text.
  int16_t edit_pos() const;
  // The character shown in column i of the field, a blank past the text.
  uint8_t shown(int16_t column) const;

  // Every key but Enter. Backspace erases the whole text while first_key
  // is pending, else the character before edit_pos. Up, Down, Left, Right,
  // Esc, Ins and Del leave the text alone. Any other key is typing: a code
  // below 128 (Tab and control characters too) is inserted at edit_pos, as
  // long as the text is shorter than 79; a higher one changes no text. Then
  // the cursor is kept within the field, scrolling the text by one at
  // either edge (never past 79 - width).
  FieldKeyResult apply_key(common::KeyCode key, bool first_key_pending);
};

}  // namespace reference
