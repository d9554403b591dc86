/*
 * Edits the search text and keeps the part of it that fits the field in view. The character at the
 * cursor is text[scroll + cursor], and each operation leaves the cursor within the field's width.
 * apply_key changes only the field; what the key means for the list goes back as flags, which the
 * key loop carries out.
 */
#include "reference/search_field.h"

#include <cstring>

namespace reference {

SearchField SearchField::open(const char* start, int16_t width) {
  SearchField field;
  field.width = width;
  const size_t length = strnlen(start, kMaxText);
  std::memcpy(field.text, start, length);
  field.text[length] = '\0';

  field.cursor = static_cast<int16_t>(length);
  if (field.cursor < width) return field;
  // With width 16, a 20-character text gets scroll 5 and cursor 15, the blank cell after its end.
  // At 79 characters scroll 64 is cut to 63, and cursor 16 to 15.
  field.scroll = static_cast<int16_t>(length - width + 1);
  if (field.scroll > kMaxText - width) field.scroll = static_cast<int16_t>(kMaxText - width);
  field.cursor = static_cast<int16_t>(length - field.scroll);
  if (field.cursor > width - 1) field.cursor = static_cast<int16_t>(width - 1);
  return field;
}

int16_t SearchField::length() const { return static_cast<int16_t>(std::strlen(text)); }

int16_t SearchField::edit_pos() const {
  const int16_t position = static_cast<int16_t>(cursor + scroll);
  // Never beyond the terminator, so the byte counts of the moves in apply_key stay at least 1.
  return position > length() ? length() : position;
}

uint8_t SearchField::shown(int16_t column) const {
  const int position = scroll + column;
  return position < length() ? static_cast<uint8_t>(text[position]) : ' ';
}

FieldKeyResult SearchField::apply_key(common::KeyCode key, bool first_key_pending) {
  FieldKeyResult result;
  const int16_t size = length();
  const int16_t at = edit_pos();
  switch (key) {
    case common::key::kUp:
    case common::key::kDown:
    case common::key::kLeft:
    case common::key::kRight:
    case common::key::kEsc:
    case common::key::kIns:
    case common::key::kDel: break;
    case common::key::kBackspace:
      // Only Backspace erases the kept text; an ordinary character is inserted into it and ends
      // the pending state.
      if (first_key_pending) {
        text[0] = '\0';
        cursor = 0;
        scroll = 0;  // the field shows the new text from its start
        result.ends_first_key = true;
        result.forgets_first_page = true;
        result.forgets_search_page = true;
        break;
      }
      result.select_first_line = true;
      if (at > 0) {
        // The count includes the terminator: with "abc" and at = 2, two bytes move down and leave
        // "ac".
        std::memmove(text + at - 1, text + at, static_cast<size_t>(size - at + 1));
        --cursor;
      }
      // Both kinds of page share the lines of airport_list, so after a search the first page has
      // to be read again.
      if (text[0] == '\0') {
        result.forgets_first_page = true;
        result.forgets_search_page = true;
      }
      break;
    default:
      result.ends_first_key = true;
      result.forgets_search_page = true;
      if (key >= 128 || size >= kMaxText) break;  // a full text takes no more
      result.select_first_line = true;
      std::memmove(text + at + 1, text + at, static_cast<size_t>(size - at + 1));
      text[at] = static_cast<char>(key);
      ++cursor;
      break;
  }

  // Moving the scroll along with the corrected cursor keeps the edit position: cursor -1 with
  // scroll 5 becomes 0 with 4, and cursor 16 with scroll 5 becomes 15 with 6.
  if (cursor < 0) {
    cursor = 0;
    if (scroll > 0) --scroll;
  }
  if (cursor >= width) {
    cursor = static_cast<int16_t>(width - 1);
    if (scroll + width < kMaxText) ++scroll;
  }
  return result;
}

}  // namespace reference
