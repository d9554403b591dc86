/*
 * Sets up the display and draws the parts that surround the dialogs: title bar, body and status
 * bar. start_screen runs first, since it also finds out which data files exist; the result in
 * region_mode later filters the list and selects the file to read. restore_screen undoes the
 * set-up before an error message is printed.
 */
#include "reference/main_screen.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/video.h"
#include "reference/screen.h"

namespace reference {

int16_t region_mode = 0;

const uint8_t kTavoPalette[17] = {
    0x00, 0x08, 0x19, 0x38, 0x24, 0x07, 0x01, 0x3F, 0x14, 0x36, 0x01, 0x22, 0x26, 0x06, 0x3F, 0x3F, 0x00,
};

const char kTitleLine[] = "Orvale USA Scenery - Airport Reference Guide";

namespace {

constexpr int16_t kTitleAttr = 0x15;
constexpr int16_t kBarAttr = 0x10;
constexpr int16_t kBodyAttr = 0x20;
constexpr int16_t kBannerAttr = 0x17;
constexpr int16_t kSeparatorAttr = 0x02;
constexpr int16_t kPlainAttr = 0x07;
constexpr int16_t kSeparator = 179;

// Sets region_mode from the data files that a directory search finds. The
// names are compared exactly, as DOS reports them.
void find_data_files() {
  bool east = false;
  bool west = false;
  dos::FindData found;
  for (int result = dos::find_first("*.APD", 0, &found); result == 0; result = dos::find_next(&found)) {
    if (std::strcmp(found.name, "EAST.APD") == 0) {
      east = true;
    } else if (std::strcmp(found.name, "WEST.APD") == 0) {
      west = true;
    }
  }
  // When neither file was found no branch applies and region_mode keeps its value, which is 0
  // after loading or a reset.
  if (east && west) {
    region_mode = 0;
  } else if (east) {
    region_mode = 1;
  } else if (west) {
    region_mode = 2;
  }
}

}  // namespace

int16_t set_text_mode(int16_t mode) {
  uint16_t ax = bios::set_video_mode(static_cast<uint8_t>(mode));
  return ax == static_cast<uint16_t>(mode) ? 1 : 0;
}

void load_palette() { bios::set_all_palette_registers(kTavoPalette); }

void start_screen() {
  find_data_files();
  // The mode set clears the text pages and restores the default colours, so the palette and the
  // drawing have to follow it.
  set_text_mode(3);
  set_cursor(25, 0, 0);
  load_palette();
  fill_area(kBarAttr, 0, 0, 1, 79, back_page);
  fill_area(kBodyAttr, 1, 0, 24, 79, back_page);
  put_text(kTitleLine, kTitleAttr, 0, 18, back_page);
}

// Prepares the page that will be drawn on after the next flip. Of the back page only the status
// bar is touched, so its title and body must already be there, as start_screen leaves them.
void draw_main_frame() {
  const int16_t front_page = 1 - back_page;
  fill_area(kBarAttr, 0, 0, 1, 79, front_page);
  fill_area(kBarAttr, 24, 0, 25, 79, back_page);
  fill_area(kBodyAttr, 1, 0, 24, 79, front_page);
  put_text(kTitleLine, kTitleAttr, 0, 18, front_page);
  fill_area(kBarAttr, 24, 0, 25, 79, front_page);
  set_cursor(25, 0, back_page);
  // back_page itself does not change, so drawing goes to the visible page until the key loop flips
  // it.
  show_page(back_page);
}

// The row is blanked first so that a short message leaves no rest of a longer one. From column 14
// on, 66 characters fit.
void show_status(const char* text) {
  fill_area(kBarAttr, 24, 0, 25, 79, back_page);
  put_text("Tavo v1.0", kBannerAttr, 24, 2, back_page);
  put_cell(kSeparator, kSeparatorAttr, 24, 12, back_page);
  put_text(text, kBannerAttr, 24, 14, back_page);
}

int16_t restore_screen() {
  // Page 0 is brought into view before it is blanked, whichever page was showing.
  show_page(0);
  fill_area(kPlainAttr, 0, 0, 25, 79, 0);
  set_cursor(0, 0, 0);
  return set_text_mode(3);
}

void reset_main_screen_globals() { region_mode = 0; }

}  // namespace reference
