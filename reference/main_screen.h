#pragma once
// tavo's main screen, its display set-up and its return to a plain screen.
#include <cstdint>

namespace reference {

// Which data files the current directory holds: 0 both (also when neither
// was found), 1 only EAST.APD, 2 only WEST.APD.
extern int16_t region_mode;

// BIOS mode set; 1 when AX holds the requested mode afterwards, else 0.
int16_t set_text_mode(int16_t mode);
// The program's 16 colours and the border, into the palette registers.
void load_palette();
// The 17 palette values that load_palette sets (EGA 6-bit rgbRGB).
extern const uint8_t kTavoPalette[17];
// The title line of row 0, drawn from column 18 (44 characters, centred).
extern const char kTitleLine[];

// The whole main screen on the front page (1 - back_page), the status bar of
// the back page blanked; then the back page is shown.
void draw_main_frame();
// The status bar of the back page: banner, separator and the message.
void show_status(const char* text);
// Page 0 shown and blanked in light grey, cursor home, text mode set again.
// Returns the mode set's flag.
int16_t restore_screen();

// Finds the data files, sets up the display and draws the main screen's
// title bar and body on the back page.
void start_screen();

// Sets the globals of the main screen to their load values.
void reset_main_screen_globals();

}  // namespace reference
