#pragma once
// The installer's text windows: thin wrappers around the BIOS video service
// for 80 x 25 colour text, and one current framed Window that all relative
// drawing refers to. Everything is drawn on display page 0 through the BIOS.
#include <cstdint>

namespace installer {

// The current window: the screen rows and columns of its frame, frame
// included. Until the first open_window it is the whole screen.
struct Window {
  int16_t top_row = 0;
  int16_t left_col = 0;
  int16_t bottom_row = 24;
  int16_t right_col = 79;
};
extern Window window;

// The installer's colours, background in the high nibble.
constexpr uint8_t kWindowAttr = 0x31;   // blue on cyan: windows and their text
constexpr uint8_t kTitleAttr = 0x3E;    // yellow on cyan: titles and footers
constexpr uint8_t kFieldAttr = 0x71;    // blue on light grey: fields at rest, the progress bar
constexpr uint8_t kFocusAttr = 0x1F;    // bright white on blue: the field or item in use
constexpr uint8_t kRefusalAttr = 0x34;  // red on cyan: a refused directory

// The title of the window in which the files are copied and unpacked.
constexpr const char* kInstallingTitle = "Installing Scenery";

// Frame characters of the PC character set.
namespace frame {
constexpr uint8_t kHorizontal = 205;  // double horizontal line
constexpr uint8_t kVertical = 179;    // single vertical line
constexpr uint8_t kTopLeft = 213;
constexpr uint8_t kTopRight = 184;
constexpr uint8_t kBottomLeft = 212;
constexpr uint8_t kBottomRight = 190;
constexpr uint8_t kOpenBracket = 181;   // before a title or footer
constexpr uint8_t kCloseBracket = 198;  // after it
}  // namespace frame

// ---- BIOS wrappers (INT 10h, page 0) ----

// AH=07h with AL=0: every cell of rows top-bottom, columns left-right (both
// bounds included) becomes a blank in attr.
void clear_block(uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
// AH=02h. Row 25 puts the cursor out of sight.
void move_cursor(uint8_t row, uint8_t col);
// AH=09h, CX=1: one character in attr at the cursor; the cursor stays.
void write_char(uint8_t ch, uint8_t attr);
// AH=01h: the cursor shape as start and end scan lines.
void set_cursor_lines(uint8_t start, uint8_t end);
// AH=00h, then AH=0Fh: 0 when the mode read back is the one asked for, else 1.
int set_video_mode(uint8_t mode);

// ---- The current Window ----

// Makes (top, left, bottom, right) the Window, blanks it in attr and draws
// its frame in attr with the title centred on the top border and the footer
// on the bottom one, both in text_attr. Either text may be empty.
void open_window(const char* title, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                 const char* footer, uint8_t text_attr);
// The window in the middle of the screen where the disks are asked for and
// the installation's progress shows, titled title (which may be empty).
void open_progress_window(const char* title);
// Blanks the whole Window, frame included; the Window stays as it is.
void clear_window(uint8_t attr);
// The cursor at a window-relative cell; any position in row 0 parks it out
// of sight (screen row 25).
void window_cursor(uint8_t row, uint8_t col);
// One character at a window-relative cell; the cursor stays on it.
void window_char(uint8_t ch, uint8_t attr, uint8_t row, uint8_t col);
// A text from a window-relative cell to the right; the cursor stays on its
// last character (an empty text leaves it where it was).
void window_text(const char* text, uint8_t attr, uint8_t row, uint8_t col);

// Back to the whole screen, as at program load.
void reset_window();

}  // namespace installer
