// The lookup dialog's key loop: the search field, the highlight and the
// action.
#include <cstring>

#include "common/read_key.h"
#include "reference/airport.h"
#include "reference/lookup_dialog.h"
#include "reference/screen.h"
#include "reference/search_field.h"

namespace reference {

// Each pass draws on the hidden page, shows it, flips back_page and then handles one key. On
// return back_page therefore names the hidden page, and the caller can draw its next screen
// unseen.
int16_t run_lookup_dialog(char* search_text, int8_t field_attr, int8_t field_row, int8_t field_col,
                          int16_t field_width, LookupAction& action) {
  SearchField field = SearchField::open(search_text, field_width);
  int16_t selected = 0;

  for (;;) {
    // An empty text lists from the first name; otherwise a held search page is redrawn, and the
    // index is read only when none is held.
    if (field.text[0] == '\0') {
      list_page(selected, action);
    } else if (airport_list.search_page_ready == 1) {
      redraw_list_page(selected, action);
    } else {
      search_list_page(field.text, selected, action);
    }
    show_page(back_page);
    back_page = static_cast<int16_t>(1 - back_page);
    const int16_t visible_page = static_cast<int16_t>(1 - back_page);

    // The field is written to the page now in view. All field_width cells are written, with blanks
    // after the text, so nothing of an earlier text remains.
    for (int16_t i = 0; i < field_width; ++i) {
      put_cell(field.shown(i), field_attr, field_row, static_cast<int16_t>(field_col + i), visible_page);
    }
    set_cursor(field_row, static_cast<int16_t>(field_col + field.cursor), visible_page);

    const common::KeyCode key = common::read_key();
    switch (key) {
      case common::key::kUp:
        if (selected > 0) --selected;
        break;
      case common::key::kDown:
        // With three lines filled last_line is 2 and the highlight stops there; on an empty page
        // it is -1 and the highlight cannot move down.
        if (selected < 8 && selected < airport_list.last_line) ++selected;
        break;
      case common::key::kLeft: action = action == 0 ? 2 : static_cast<LookupAction>(action - 1); break;
      case common::key::kRight: action = action == 2 ? 0 : static_cast<LookupAction>(action + 1); break;
      case common::key::kEnter:
        // An empty line names no airport: only Quit leaves from it.
        if (action != kQuit && airport_list.line_text[selected][0] == '\0') continue;
        std::memcpy(search_text, field.text, std::strlen(field.text) + 1);
        return selected;
      default: break;
    }

    // Arrow keys arrive here too, but the field ignores them; Enter has already returned or
    // restarted the loop.
    const FieldKeyResult result = field.apply_key(key, first_key_pending == 1);
    if (result.select_first_line) selected = 0;
    if (result.ends_first_key) first_key_pending = 0;
    if (result.forgets_first_page) airport_list.first_page_ready = 0;
    if (result.forgets_search_page) airport_list.search_page_ready = 0;
  }
}

}  // namespace reference
