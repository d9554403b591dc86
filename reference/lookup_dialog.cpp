/*
 * Paints the empty lookup dialog on back_page, layer over layer, so the order of the fills decides
 * what stays visible. It does not show the page: the list code adds its lines to it, then the key
 * loop shows it and writes the search text.
 */
#include "reference/lookup_dialog.h"

#include "reference/main_screen.h"
#include "reference/screen.h"

namespace reference {

namespace {

constexpr int16_t kShadowAttr = 0x10;
constexpr int16_t kWindowAttr = 0x50;
constexpr int16_t kTitleAttr = 0x57;
constexpr int16_t kListFrameAttr = 0x52;
constexpr int16_t kListAttr = 0x10;
constexpr int16_t kButtonAttr = 0x57;
constexpr int16_t kMarkAttr = 0x54;
constexpr int16_t kFieldAttr = 0x07;
constexpr int16_t kStatusBarAttr = 0x10;
constexpr int16_t kButtonRow = 19;
constexpr int16_t kLeftMark = 0x11;   // a left-pointing triangle
constexpr int16_t kRightMark = 0x10;  // a right-pointing triangle

struct Button {
  const char* text;
  int16_t first_col;
  int16_t last_col;
};
// Indexed by LookupAction, so the order must match kShowInfo, kPrintInfo and kQuit. Both columns
// are inclusive.
constexpr Button kButtons[] = {
    {"Show-Info", 17, 25},
    {"Print-Info", 36, 45},
    {"Quit", 57, 60},
};

}  // namespace

void draw_lookup_dialog(LookupAction action) {
  // The window is drawn two columns further left and one row higher, which leaves this shadow at
  // the right and bottom edges.
  fill_area(kShadowAttr, 4, 12, 22, 71, back_page);
  fill_area(kWindowAttr, 3, 10, 21, 69, back_page);
  put_text(" Airport Lookup ", kTitleAttr, 4, 32, back_page);
  draw_box(7, 12, 17, 67, kListFrameAttr, back_page);
  // Nine rows of 54 columns: exactly the list lines without their final zero.
  fill_area(kListAttr, 8, 13, 17, 66, back_page);
  for (int16_t i = 0; i < 3; ++i) {
    const Button& button = kButtons[i];
    const bool chosen = i == action;
    // Quit gets its marks at columns 55 and 62. Marks of an earlier choice are already gone under
    // the window fill.
    if (chosen) put_cell(kLeftMark, kMarkAttr, kButtonRow, button.first_col - 2, back_page);
    put_text(button.text, kButtonAttr, kButtonRow, button.first_col, back_page);
    if (chosen) put_cell(kRightMark, kMarkAttr, kButtonRow, button.last_col + 2, back_page);
  }
  put_text("Search for", kTitleAttr, 6, 26, back_page);
  // Columns 37-52 of row 6 are the 16 cells that choose_airport passes to the key loop as its
  // field.
  fill_area(kFieldAttr, 6, 37, 7, 52, back_page);
  fill_area(kStatusBarAttr, 24, 0, 25, 79, back_page);
  show_status("Enter search pattern or use arrow keys to select.");
}

}  // namespace reference
