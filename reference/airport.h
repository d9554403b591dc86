#pragma once
// The airport index USA.LUP with the list page that the lookup dialog shows,
// and the airport records of EAST.APD and WEST.APD.
#include <cstdint>

#include "airport_data/airport_record.h"
#include "airport_data/airport_text.h"
#include "airport_data/index_format.h"
#include "reference/lookup_dialog.h"

namespace reference {

// ---- The list page (index USA.LUP) ----

constexpr int kListLines = 9;
constexpr int kLineBytes = 55;  // 2 blanks, 50 name bytes, 2 blanks, zero

struct ListPage {
  char line_text[kListLines][kLineBytes];
  uint32_t line_offset[kListLines];  // the record's offset in its data file
  uint8_t line_region[kListLines];   // 0 east file, 1 west file
  int16_t last_line;                 // 8 for a full page, -1 for none
  char chosen_line[kLineBytes];      // the highlighted line as last drawn
  int16_t first_page_ready;          // a first page is held
  int16_t search_page_ready;         // the page held is the current search's
};
extern ListPage airport_list;

// The bucket table as last read from the index.
extern uint32_t bucket_table[1296];

// The list operations draw the dialog for `action` and then the list lines
// on the back page; the line `selected` is highlighted and copied into
// chosen_line. A missing index ends the program.
void list_first_page(int16_t selected, LookupAction action);
// The page that starts at the first name at or after text (1-79 characters).
void search_list_page(const char* text, int16_t selected, LookupAction action);
// The held page again, without reading the index.
void redraw_list_page(int16_t selected, LookupAction action);
// For an empty search text: the held first page or a new one, then the
// field label, the empty field and the hidden cursor.
void list_page(int16_t selected, LookupAction action);

// ---- The chosen airport (EAST.APD, WEST.APD) ----

extern AirportInfo airport_info;

// The search text kept from one lookup to the next (79 characters at most).
extern char search_text[80];
// While 1, the dialog's first Backspace erases the whole search text.
extern int16_t first_key_pending;

// Runs the lookup dialog; unless the user chose Quit, loads the chosen
// airport into airport_info. A data file that cannot be opened ends the
// program.
void choose_airport(LookupAction* action);

// Sets the airport data's globals to their load values.
void reset_airport_globals();

}  // namespace reference
