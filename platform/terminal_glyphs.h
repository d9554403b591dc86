#pragma once
// How the terminal shows each code of the PC character set.
#include <array>
#include <cstdint>
#include <string>

namespace platform {

enum class GlyphMode {
  kUtf8,         // the CP437 glyph as Unicode
  kLineDrawing,  // the terminal's line drawing set (VT100 ACS) where it has one, else ASCII
  kAscii,        // ASCII look-alikes only
};

// The VT100 line drawing character ('q' horizontal line, 'l' upper left
// corner...) that stands in for a code; 0 when none does. Double lines map to
// single ones.
char line_drawing_char(uint8_t code);
// A printable ASCII character that stands in for a code.
char ascii_fallback(uint8_t code);

struct Glyph {
  std::string text;
  bool line_drawing = false;  // text is sent inside the line drawing set
  // The terminal is known to advance one column for it; otherwise the next
  // cell is positioned afresh.
  bool single_width = true;
};

// acs_map: the terminal's character for each VT100 line drawing character,
// 0 where it has none (terminfo's acsc).
Glyph glyph_for(uint8_t code, GlyphMode mode, const std::array<char, 128>& acs_map);

}  // namespace platform
