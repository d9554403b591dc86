#pragma once
// The lookup dialog: its window (search field, list box, action buttons) and
// its key loop.
#include <cstdint>

namespace reference {

// LookupAction: what to do with the chosen airport.
using LookupAction = int16_t;
constexpr LookupAction kShowInfo = 0;
constexpr LookupAction kPrintInfo = 1;
constexpr LookupAction kQuit = 2;

// The whole dialog window on the back page, without list lines and without
// the field's text; the button of `action` is marked.
void draw_lookup_dialog(LookupAction action);

// Runs the dialog until Enter: the list follows the typed text, Up and Down
// move the highlight, Left and Right change the action. Starts from the
// first 79 characters of search_text and copies the final text back into it
// (at least 80 bytes). Returns the highlighted line, 0-8.
int16_t run_lookup_dialog(char* search_text, int8_t field_attr, int8_t field_row, int8_t field_col,
                          int16_t field_width, LookupAction& action);

}  // namespace reference
