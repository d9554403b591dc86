// The lookup dialog's key loop: the search field, the highlight and the
// action.
#include <cstring>

#include "airport_data/airport.h"
#include "common/read_key.h"
#include "reference/lookup_dialog.h"
#include "reference/screen.h"

namespace {

constexpr int16_t kMaxText = 79;  // characters; the buffers hold 80 bytes

// The field as typing the text into an empty field would have left it: the
// cursor after the text's end (or at its last column) inside the field.
void open_field(int16_t length, int16_t field_width, int16_t& field_cursor,
                int16_t& field_scroll) {
  field_scroll = 0;
  field_cursor = length;
  if (field_cursor < field_width) return;
  field_scroll = static_cast<int16_t>(length - field_width + 1);
  if (field_scroll > kMaxText - field_width) field_scroll = static_cast<int16_t>(kMaxText - field_width);
  field_cursor = static_cast<int16_t>(length - field_scroll);
  if (field_cursor > field_width - 1) field_cursor = static_cast<int16_t>(field_width - 1);
}

}  // namespace

int16_t run_lookup_dialog(char* search_text, int8_t field_attr, int8_t field_row,
                          int8_t field_col, int16_t field_width, LookupAction& action) {
  char edit_text[kMaxText + 1];
  const size_t start_length = strnlen(search_text, kMaxText);
  std::memcpy(edit_text, search_text, start_length);
  edit_text[start_length] = '\0';

  int16_t selected = 0;
  int16_t field_cursor = 0;
  int16_t field_scroll = 0;
  open_field(static_cast<int16_t>(start_length), field_width, field_cursor, field_scroll);

  for (;;) {
    if (edit_text[0] == '\0') {
      list_page(selected, action);
    } else if (airport_list.search_page_ready == 1) {
      redraw_list_page(selected, action);
    } else {
      search_list_page(edit_text, selected, action);
    }
    show_page(back_page);
    back_page = static_cast<int16_t>(1 - back_page);
    const int16_t visible_page = static_cast<int16_t>(1 - back_page);

    const int16_t length = static_cast<int16_t>(std::strlen(edit_text));
    for (int16_t i = 0; i < field_width; ++i) {
      const int position = field_scroll + i;
      const unsigned char ch = position < length ? edit_text[position] : ' ';
      put_cell(ch, field_attr, field_row, static_cast<int16_t>(field_col + i), visible_page);
    }
    set_cursor(field_row, static_cast<int16_t>(field_col + field_cursor), visible_page);
    // Kept within the text, so that editing never reaches past its end.
    int16_t edit_pos = static_cast<int16_t>(field_cursor + field_scroll);
    if (edit_pos > length) edit_pos = length;

    const KeyCode key = read_key();
    switch (key) {
      case key::kUp:
        if (selected > 0) --selected;
        break;
      case key::kDown:
        if (selected < 8 && selected < airport_list.last_line) ++selected;
        break;
      case key::kLeft:
        action = action == 0 ? 2 : static_cast<LookupAction>(action - 1);
        break;
      case key::kRight:
        action = action == 2 ? 0 : static_cast<LookupAction>(action + 1);
        break;
      case key::kEnter:
        // An empty line names no airport: only Quit leaves from it.
        if (action != kQuit && airport_list.line_text[selected][0] == '\0') continue;
        std::memcpy(search_text, edit_text, std::strlen(edit_text) + 1);
        return selected;
      case key::kBackspace:
        if (first_key_pending == 1) {
          edit_text[0] = '\0';
          field_cursor = 0;
          field_scroll = 0;  // the field shows the new text from its start
          first_key_pending = 0;
          airport_list.first_page_ready = 0;
          airport_list.search_page_ready = 0;
          break;
        }
        selected = 0;
        if (edit_pos > 0) {
          std::memmove(edit_text + edit_pos - 1, edit_text + edit_pos,
                       static_cast<size_t>(length - edit_pos + 1));
          --field_cursor;
        }
        if (edit_text[0] == '\0') {
          airport_list.first_page_ready = 0;
          airport_list.search_page_ready = 0;
        }
        break;
      case key::kEsc:
      case key::kIns:
      case key::kDel:
        break;
      default:
        first_key_pending = 0;
        airport_list.search_page_ready = 0;
        if (key >= 128 || length >= kMaxText) break;  // a full text takes no more
        selected = 0;
        std::memmove(edit_text + edit_pos + 1, edit_text + edit_pos,
                     static_cast<size_t>(length - edit_pos + 1));
        edit_text[edit_pos] = static_cast<char>(key);
        ++field_cursor;
        break;
    }

    if (field_cursor < 0) {
      field_cursor = 0;
      if (field_scroll > 0) --field_scroll;
    }
    if (field_cursor >= field_width) {
      field_cursor = static_cast<int16_t>(field_width - 1);
      if (field_scroll + field_width < kMaxText) ++field_scroll;
    }
  }
}
