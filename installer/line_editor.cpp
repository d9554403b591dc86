/*
 * Runs a loop that edits a private copy of the caller's text, so that only the accepting keys
 * write anything back. Each pass draws the visible part, places the cursor, derives the text index
 * from cursor plus scroll and applies one key at that index. A key may push the cursor one cell
 * outside the field; the end of the pass brings it back and scrolls the text instead.
 */
#include "installer/line_editor.h"

#include <cstring>

#include "installer/window.h"

namespace installer {

namespace {

// One call's editing state.
struct Editor {
  char edit_text[kEditTextMax + 1] = {};
  int16_t field_cursor = 0;
  int16_t field_scroll = 0;
  int16_t edit_pos = 0;
  bool insert_mode = true;
  bool first_key = true;

  int length() const { return static_cast<int>(std::strlen(edit_text)); }
  bool at_end() const { return edit_text[edit_pos] == '\0'; }

  void delete_at_edit_pos() {
    if (at_end()) return;
    // The count takes the terminator along: deleting at 1 in "abc" moves the two bytes "c" and
    // zero.
    std::memmove(edit_text + edit_pos, edit_text + edit_pos + 1, static_cast<size_t>(length() - edit_pos));
  }

  void type(char c) {
    // A character typed as the very first key replaces the whole text, so a proposed value need
    // not be deleted first.
    if (first_key) {
      edit_text[0] = c;
      edit_text[1] = '\0';
      field_cursor = 1;
    } else if (insert_mode) {
      int len = length();
      // A full text takes no more characters: the key is ignored rather than
      // pushing the last character out.
      if (len >= kEditTextMax) return;
      std::memmove(edit_text + edit_pos + 1, edit_text + edit_pos, static_cast<size_t>(len - edit_pos + 1));
      edit_text[edit_pos] = c;
      ++field_cursor;
    } else {
      // Overwriting at the end lengthens the text, so a new terminator is set first. The scroll
      // limit in edit_field keeps edit_pos at 78 or less, so this index stays within the 80 bytes.
      if (at_end()) edit_text[edit_pos + 1] = '\0';
      edit_text[edit_pos] = c;
      ++field_cursor;
    }
  }
};

void draw_field(const Editor& e, uint8_t attr, uint8_t row, uint8_t col, uint8_t width) {
  bool past_end = false;
  for (int i = 0; i < width; ++i) {
    int pos = e.field_scroll + i;
    // Bytes behind the terminator may be remnants of a longer text, so everything after it is
    // drawn blank.
    if (!past_end && e.edit_text[pos] == '\0') past_end = true;
    uint8_t ch = past_end ? ' ' : static_cast<uint8_t>(e.edit_text[pos]);
    window_char(ch, attr, row, static_cast<uint8_t>(col + i));
  }
}

}  // namespace

common::KeyCode edit_field(char* text, uint8_t attr, uint8_t row, uint8_t col, uint8_t width) {
  Editor e;
  std::strncpy(e.edit_text, text, kEditTextMax);
  e.edit_text[kEditTextMax] = '\0';

  for (;;) {
    draw_field(e, attr, row, col, width);
    window_cursor(row, static_cast<uint8_t>(col + e.field_cursor));
    e.edit_pos = static_cast<int16_t>(e.field_cursor + e.field_scroll);

    common::KeyCode key = common::read_key();
    switch (key) {
      case common::key::kF1: return key;
      case common::key::kEnter:
      case common::key::kUp:
      case common::key::kDown:
        std::memcpy(text, e.edit_text, sizeof e.edit_text);
        // Every call starts in insert mode, so the cursor shape is put back to match it.
        set_cursor_lines(kInsertCursorStart, kInsertCursorEnd);
        return key;
      case common::key::kEsc: set_cursor_lines(kInsertCursorStart, kInsertCursorEnd); return key;
      case common::key::kLeft: --e.field_cursor; break;
      case common::key::kRight:
        if (!e.at_end()) ++e.field_cursor;
        break;
      case common::key::kIns:
        e.insert_mode = !e.insert_mode;
        if (e.insert_mode) {
          set_cursor_lines(kInsertCursorStart, kInsertCursorEnd);
        } else {
          set_cursor_lines(kOverwriteCursorStart, kOverwriteCursorEnd);
        }
        break;
      case common::key::kDel: e.delete_at_edit_pos(); break;
      case common::key::kBackspace:
        if (e.edit_pos != 0) {
          --e.field_cursor;
          --e.edit_pos;
          e.delete_at_edit_pos();
        }
        break;
      case common::key::kTab:
      case common::key::kSpace: break;
      default:
        if (key < 128) e.type(static_cast<char>(key));
        break;
    }

    // Any key that does not end the editing counts, even an ignored one: after Left, a typed
    // character is inserted and the old text stays.
    e.first_key = false;
    if (e.field_cursor < 0) {
      e.field_cursor = 0;
      if (e.field_scroll > 0) --e.field_scroll;
    } else if (e.field_cursor >= width) {
      e.field_cursor = static_cast<int16_t>(width - 1);
      // With a width of 20 the scroll stops at 59, so the last cell shows index 78, the last
      // character a full text can have.
      if (e.field_scroll + width < kEditTextMax) ++e.field_scroll;
    }
  }
}

}  // namespace installer
