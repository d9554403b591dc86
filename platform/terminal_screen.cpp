/*
 * Turns the text adapter's state into bytes for a terminal, sending only what differs from the
 * last drawing. render() is the way in: it handles a new size, a terminal that is too small and
 * the first clearing, brings the pens up to date with the palette, draws the changed cells and
 * places the cursor last. Its helpers append to one string and record the pen, character set and
 * cursor position that string leaves behind, skipping sequences that would change nothing. The
 * record holds only if the returned bytes reach the terminal complete and in order; otherwise
 * invalidate() has to come first.
 */
#include "platform/terminal_screen.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

// The longest pattern used here, a cursor move with two 11-character numbers, takes 27 bytes with
// its terminator, so it fits; snprintf would cut anything longer.
std::string format(const char* pattern, int a, int b = 0) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

uint32_t packed(Rgb c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// The modulo keeps the pointer inside the buffer for any page number: 9 reads page 1.
const uint8_t* visible_page(const bios::VideoState& state) {
  return state.buffer + bios::cell_offset(state.active_page % bios::kPageCount, 0, 0);
}

}  // namespace

TerminalCaps ansi_caps(ColorMode colors, GlyphMode glyphs) {
  TerminalCaps caps;
  caps.colors = colors;
  caps.glyphs = glyphs;
  // Callers count from 0, the ANSI sequence from 1, so cell (0, 0) becomes ESC[1;1H.
  caps.move_to = [](int row, int col) { return format("\x1b[%d;%dH", row + 1, col + 1); };
  // The index picks the form: 4 gives 34, 12 gives 94, and 200 gives 38;5;200.
  caps.foreground = [](int index) {
    if (index < 8) return format("\x1b[%dm", 30 + index);
    if (index < 16) return format("\x1b[%dm", 90 + index - 8);
    return format("\x1b[38;5;%dm", index);
  };
  caps.background = [](int index) {
    if (index < 8) return format("\x1b[%dm", 40 + index);
    if (index < 16) return format("\x1b[%dm", 100 + index - 8);
    return format("\x1b[48;5;%dm", index);
  };
  caps.reset_attributes = "\x1b[0m";
  caps.bold = "\x1b[1m";
  caps.reverse = "\x1b[7m";
  caps.underline = "\x1b[4m";
  caps.clear_screen = "\x1b[H\x1b[2J";
  caps.hide_cursor = "\x1b[?25l";
  caps.show_cursor = "\x1b[?25h";
  caps.cursor_style = [](int style) { return format("\x1b[%d q", style); };
  caps.line_drawing_on = "\x1b(0";
  caps.line_drawing_off = "\x1b(B";
  for (char c : std::string("`afgjklmnopqrstuvwxyz{|}~+,-.0")) caps.acs_map[static_cast<uint8_t>(c)] = c;
  return caps;
}

// Attribute 0x1E takes register 14 here and register 1 for its background. The mask 0x3F leaves
// the six bits of an EGA colour, as registers are stored unmasked.
Rgb foreground_rgb(const bios::VideoState& state, uint8_t attr) {
  return ega_to_rgb(state.palette[attr & 0x0F] & 0x3F);
}

Rgb background_rgb(const bios::VideoState& state, uint8_t attr) {
  return ega_to_rgb(state.palette[(attr >> 4) & 0x07] & 0x3F);
}

std::string too_small_message(int columns, int rows) {
  return "Terminal too small: need 80 x 25, have " + std::to_string(columns) + " x " + std::to_string(rows);
}

// Only the start line decides the look: the default 6 is an underline, 0 a block. The end line
// plays no part here, while cursor_span() uses both.
CursorLook cursor_look(const bios::VideoState& state) {
  const bios::CursorPosition pos = state.cursor[state.active_page % bios::kPageCount];
  // Bit 5 of the start line switches the cursor off, as on the CRT controller.
  if (pos.row >= bios::kRows || pos.col >= bios::kColumns || (state.cursor_start & 0x20))
    return CursorLook::kHidden;
  // A shape that starts in the lower part of the cell is an underline.
  return (state.cursor_start & 0x1F) >= 5 ? CursorLook::kUnderline : CursorLook::kBlock;
}

std::optional<CursorSpan> cursor_span(const bios::VideoState& state, int page, int cell_lines) {
  constexpr int kShapeLines = 8;
  const bios::CursorPosition pos = state.cursor[page % bios::kPageCount];
  const int start = state.cursor_start & 0x1F;
  // An end line below the 8-line cell is cut to its last line, so the shape 0 to 13 still fills
  // the whole cell; a start line of 8 or more fills nothing.
  const int end = std::min<int>(state.cursor_end & 0x1F, kShapeLines - 1);
  if (pos.row >= bios::kRows || pos.col >= bios::kColumns || (state.cursor_start & 0x20) || start > end)
    return std::nullopt;
  // Scales from 8 lines to cell_lines; the end is inclusive, hence the + 1. In a 16-line cell the
  // shape 6 to 7 gives top 12 and bottom 16.
  return CursorSpan{pos.row, pos.col, start * cell_lines / kShapeLines, (end + 1) * cell_lines / kShapeLines};
}

// The blank cells have valid false and so match no wanted cell, which makes the next render draw
// all of them. The pens are kept, since they depend on the palette and the capabilities, not on
// the terminal's content.
void ScreenRenderer::invalidate() {
  drawn_.fill(Cell{});
  cleared_ = false;
  message_shown_ = false;
  pen_known_ = false;
  line_drawing_ = true;  // unknown: the next plain glyph switches the set off
  cursor_row_ = cursor_col_ = -1;
  cursor_shown_ = -1;
  cursor_style_ = -1;
}

// Fields that a colour mode does not use keep their defaults, so two pens differ only in what the
// terminal can be told.
ScreenRenderer::Pen ScreenRenderer::pen_for(Rgb fg, Rgb bg) const {
  Pen pen;
  switch (caps_.colors) {
    case ColorMode::kTrueColor:
      pen.fg = packed(fg);
      pen.bg = packed(bg);
      break;
    case ColorMode::k256:
      pen.fg = static_cast<uint32_t>(nearest_xterm256(fg));
      pen.bg = static_cast<uint32_t>(nearest_xterm256(bg));
      break;
    case ColorMode::k16:
      pen.fg = static_cast<uint32_t>(nearest_ansi16(fg));
      pen.bg = static_cast<uint32_t>(nearest_ansi16(bg));
      break;
    case ColorMode::k8: {
      // Bright colours are 8 to 15: foreground 12 becomes colour 4 with bold, while background 12
      // becomes plain 4, as bold brightens only the foreground.
      int f = nearest_ansi16(fg);
      pen.fg = static_cast<uint32_t>(f & 7);
      pen.bold = f >= 8;
      pen.bg = static_cast<uint32_t>(nearest_ansi16(bg) & 7);
      break;
    }
    case ColorMode::kMonochrome: {
      const MonochromeLook look = monochrome_look(fg, bg);
      pen.reverse = look.reverse;
      pen.bold = look.bold;
      pen.underline = look.underline;
      break;
    }
  }
  return pen;
}

void ScreenRenderer::set_line_drawing(std::string& out, bool on) {
  if (line_drawing_ == on) return;
  out += on ? caps_.line_drawing_on : caps_.line_drawing_off;
  line_drawing_ = on;
}

// Bold, reverse and underline are switched on singly but off only by a full reset. A reset drops
// the colours too, so after one everything the new pen needs is sent again, even what the old pen
// already had.
void ScreenRenderer::set_pen(std::string& out, const Pen& pen) {
  if (pen_known_ && pen == pen_) return;
  const bool reset = !pen_known_ || (pen_.bold && !pen.bold) || (pen_.reverse && !pen.reverse) ||
                     (pen_.underline && !pen.underline);
  Pen old = pen_;
  if (reset) {
    set_line_drawing(out, false);  // some resets leave the set alone, some do not
    out += caps_.reset_attributes;
  }
  if (pen.bold && (reset || !old.bold)) out += caps_.bold;
  if (pen.reverse && (reset || !old.reverse)) out += caps_.reverse;
  if (pen.underline && (reset || !old.underline)) out += caps_.underline;
  if (caps_.colors == ColorMode::kTrueColor) {
    if (reset || pen.fg != old.fg || pen.bg != old.bg) {
      char text[64];
      std::snprintf(text, sizeof text, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", pen.fg >> 16,
                    (pen.fg >> 8) & 0xFF, pen.fg & 0xFF, pen.bg >> 16, (pen.bg >> 8) & 0xFF, pen.bg & 0xFF);
      out += text;
    }
  } else if (caps_.colors != ColorMode::kMonochrome) {
    if (reset || pen.fg != old.fg) out += caps_.foreground(static_cast<int>(pen.fg));
    if (reset || pen.bg != old.bg) out += caps_.background(static_cast<int>(pen.bg));
  }
  pen_ = pen;
  pen_known_ = true;
}

void ScreenRenderer::draw_cell(std::string& out, int row, int col, const Cell& cell, int columns) {
  // In a run of changed neighbours only the first needs a move, because each glyph leaves the
  // cursor on the next cell.
  if (cursor_row_ != row || cursor_col_ != col) out += caps_.move_to(row, col);
  set_pen(out, cell.pen);
  Glyph glyph = glyph_for(cell.code, caps_.glyphs, caps_.acs_map);
  // Must follow set_pen(), whose reset switches the line drawing set off.
  set_line_drawing(out, glyph.line_drawing);
  out += glyph.text;
  cursor_row_ = row;
  cursor_col_ = col + 1;
  // At the right margin the terminal's wrap is pending; after a glyph of
  // doubtful width the column is not known either.
  if (!glyph.single_width || cursor_col_ >= columns) cursor_row_ = cursor_col_ = -1;
}

// Sent once; later renders at the same size return nothing until invalidate(), which a change of
// size also calls, allows the message again.
void ScreenRenderer::too_small(std::string& out, int columns, int rows) {
  if (message_shown_) return;
  message_shown_ = true;
  // With the line drawing set still on, letters of the message would show as line pieces.
  set_line_drawing(out, false);
  out += caps_.reset_attributes;
  pen_known_ = false;
  out += caps_.clear_screen;
  out += caps_.hide_cursor;
  cursor_shown_ = 0;
  cursor_style_ = -1;
  const std::string message = too_small_message(columns, rows);
  // Wrapped onto as many lines as it takes.
  const size_t width = static_cast<size_t>(std::max(columns, 1));
  // The 46 characters for a 30 x 10 terminal take two lines, 30 and then 16; what does not fit in
  // the rows is dropped.
  for (int line = 0; line < rows && line * width < message.size(); ++line) {
    out += caps_.move_to(line, 0);
    out += message.substr(line * width, width);
  }
  cursor_row_ = cursor_col_ = -1;
}

// Runs after the cells are drawn, since drawing moves the terminal's own cursor. The unknown state
// -1 matches neither shown nor hidden, so the first call after invalidate() sends one or the
// other.
void ScreenRenderer::place_cursor(std::string& out, const bios::VideoState& state) {
  CursorLook look = cursor_look(state);
  if (look == CursorLook::kHidden) {
    if (cursor_shown_ != 0) out += caps_.hide_cursor;
    cursor_shown_ = 0;
    cursor_style_ = -1;  // sent again when the cursor comes back
    return;
  }
  const bios::CursorPosition pos = state.cursor[state.active_page % bios::kPageCount];
  if (cursor_row_ != pos.row || cursor_col_ != pos.col) {
    out += caps_.move_to(pos.row, pos.col);
    cursor_row_ = pos.row;
    cursor_col_ = pos.col;
  }
  // Showing the cursor may reset its shape (cnorm), so the shape comes after.
  if (cursor_shown_ != 1) out += caps_.show_cursor;
  cursor_shown_ = 1;
  const int style = look == CursorLook::kBlock ? 1 : 3;
  if (caps_.cursor_style && cursor_style_ != style) out += caps_.cursor_style(style);
  cursor_style_ = style;
}

std::string ScreenRenderer::render(const bios::VideoState& state, int columns, int rows) {
  std::string out;
  if (columns != columns_ || rows != rows_) {
    invalidate();
    columns_ = columns;
    rows_ = rows;
  }
  if (columns < bios::kColumns || rows < bios::kRows) {
    too_small(out, columns, rows);
    return out;
  }
  // Attributes are reset before clearing because many terminals fill the cleared screen with the
  // current background colour.
  if (!cleared_) {
    set_line_drawing(out, false);
    out += caps_.reset_attributes;
    pen_known_ = false;
    out += caps_.clear_screen;
    cursor_row_ = cursor_col_ = -1;
    cleared_ = true;
  }
  // Converting colours for 128 attributes is done only when one of the 16 colour registers
  // changes; the border register is not compared. Cells whose pens change then differ from drawn_
  // and are sent again.
  if (!pens_valid_ || !std::equal(pens_palette_.begin(), pens_palette_.end(), state.palette)) {
    for (int attr = 0; attr < 128; ++attr) {
      const auto a = static_cast<uint8_t>(attr);
      pens_[attr] = pen_for(foreground_rgb(state, a), background_rgb(state, a));
    }
    std::copy(state.palette, state.palette + 16, pens_palette_.begin());
    pens_valid_ = true;
  }
  const uint8_t* page = visible_page(state);
  for (int row = 0; row < bios::kRows; ++row) {
    for (int col = 0; col < bios::kColumns; ++col) {
      const int index = row * bios::kColumns + col;
      const uint8_t* cell = page + bios::cell_offset(0, row, col);
      const uint8_t attr = cell[1];
      // Dropping the blink bit makes 0x87 and 0x07 the same cell. Comparing pens rather than
      // attributes also skips a change that this terminal would show alike.
      Cell want{cell[0], pens_[attr & 0x7F], true};
      if (drawn_[index] == want) continue;
      // A terminal that scrolls when its last cell is written keeps that cell blank.
      if (caps_.last_cell_scrolls && row == rows - 1 && col == columns - 1) continue;
      draw_cell(out, row, col, want, columns);
      drawn_[index] = want;
    }
  }
  place_cursor(out, state);
  return out;
}

}  // namespace platform
