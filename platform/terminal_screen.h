#pragma once
// Renders the text adapter's visible page into terminal output, by diff:
// a copy of what was drawn is kept and only changed cells are sent.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/colors.h"
#include "platform/terminal_glyphs.h"
#include "platform/video.h"

namespace platform {

enum class ColorMode {
  kMonochrome,  // no colours: reverse, bold and underline (monochrome_look)
  k8,           // eight colours, bold for the bright foregrounds
  k16,          // the 16 ANSI colours
  k256,         // the xterm 256-colour cube and greys
  kTrueColor,   // 24-bit colour (SGR 38;2 / 48;2)
};

// What the renderer needs to know of a terminal, as byte strings. Filled from
// terminfo for a real terminal; ansi_caps() gives the common ANSI forms.
struct TerminalCaps {
  ColorMode colors = ColorMode::k16;
  GlyphMode glyphs = GlyphMode::kUtf8;
  std::function<std::string(int row, int col)> move_to;  // from 0
  std::function<std::string(int index)> foreground;      // k8 / k16 / k256
  std::function<std::string(int index)> background;
  std::string reset_attributes;
  std::string bold;
  std::string reverse;
  std::string underline;
  std::string clear_screen;
  std::string hide_cursor;
  std::string show_cursor;
  // DECSCUSR: 1 blinking block, 3 blinking underline; empty: no shapes.
  std::function<std::string(int style)> cursor_style;
  std::string line_drawing_on;
  std::string line_drawing_off;
  std::array<char, 128> acs_map{};  // VT100 line drawing char to the terminal's; 0 none
  bool last_cell_scrolls = false;   // writing the bottom right cell scrolls the screen
};

// The ANSI (xterm) forms, with the VT100 line drawing set mapped to itself.
TerminalCaps ansi_caps(ColorMode colors, GlyphMode glyphs);

// The colour of an attribute's foreground (bits 0-3) and background (bits
// 4-6) under the palette registers; bit 7 (blink) is ignored.
Rgb foreground_rgb(const bios::VideoState& state, uint8_t attr);
Rgb background_rgb(const bios::VideoState& state, uint8_t attr);

// What a terminal smaller than 80 x 25 shows instead of the screen.
std::string too_small_message(int columns, int rows);

// How the cursor of the visible page shows.
enum class CursorLook { kHidden, kUnderline, kBlock };
CursorLook cursor_look(const bios::VideoState& state);

// The lines [top, bottom) of a character cell `cell_lines` high that the
// cursor of a page fills, as its shape gives them in the 8-line cells of
// the BIOS; nullopt when it is hidden or fills no line. For the pictures
// and the web page, which draw the cell's lines themselves.
struct CursorSpan {
  int row = 0, col = 0;
  int top = 0, bottom = 0;
};
std::optional<CursorSpan> cursor_span(const bios::VideoState& state, int page, int cell_lines);

class ScreenRenderer {
 public:
  explicit ScreenRenderer(TerminalCaps caps) : caps_(std::move(caps)) {}

  // The bytes that bring a terminal of the given size from what was drawn
  // to the visible page of state; "" when nothing has changed.
  std::string render(const bios::VideoState& state, int columns, int rows);
  // The terminal's content is unknown (at start): the next render clears
  // the screen and draws every cell.
  void invalidate();

  const TerminalCaps& caps() const { return caps_; }

 private:
  struct Pen {
    uint32_t fg = 0, bg = 0;  // 0xRRGGBB in true colour, else colour indexes
    bool bold = false, reverse = false, underline = false;
    bool operator==(const Pen&) const = default;
  };
  struct Cell {
    uint8_t code = 0;
    Pen pen;
    bool valid = false;
    bool operator==(const Cell&) const = default;
  };

  Pen pen_for(Rgb fg, Rgb bg) const;
  void set_pen(std::string& out, const Pen& pen);
  void set_line_drawing(std::string& out, bool on);
  void draw_cell(std::string& out, int row, int col, const Cell& cell, int columns);
  void too_small(std::string& out, int columns, int rows);
  void place_cursor(std::string& out, const bios::VideoState& state);

  TerminalCaps caps_;
  // The pen of each attribute (blink bit aside) under the palette it was made for.
  std::array<Pen, 128> pens_{};
  std::array<uint8_t, 16> pens_palette_{};
  bool pens_valid_ = false;
  std::array<Cell, bios::kColumns * bios::kRows> drawn_{};
  bool cleared_ = false;  // the screen was cleared since the last invalidate
  int columns_ = -1, rows_ = -1;
  bool message_shown_ = false;
  // The terminal's state as our output left it; unknown where noted.
  Pen pen_;
  bool pen_known_ = false;
  bool line_drawing_ = false;
  int cursor_row_ = -1, cursor_col_ = -1;  // -1: unknown
  int cursor_shown_ = -1;                  // -1 unknown, 0 hidden, 1 shown
  int cursor_style_ = -1;
};

}  // namespace platform
