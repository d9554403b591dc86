#pragma once
// Palette colours for the terminal: EGA 6-bit values to RGB, and the nearest
// colour of the xterm 256-colour and the 16-colour ANSI palettes.
#include <cstdint>

namespace platform {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// An EGA palette value (bits 5-0: r g b at one third, R G B at two thirds)
// as 8-bit channels: each channel 0, 0x55, 0xAA or 0xFF.
Rgb ega_to_rgb(uint8_t ega);

// The colour of an xterm 256-colour index. The first 16 are the ANSI colours
// as kAnsiColors gives them; 16-231 are the 6 x 6 x 6 cube, 232-255 greys.
Rgb xterm_color(int index);
// The nearest colour of the cube and the grey ramp (16-255), whose values
// every 256-colour terminal agrees on.
int nearest_xterm256(Rgb color);

// The 16 ANSI colours (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white, 8-15 their bright forms) taken as the PC's own: so the
// default EGA palette maps to them exactly, brown included.
extern const Rgb kAnsiColors[16];
int nearest_ansi16(Rgb color);

// Whether the user asks for no colours: NO_COLOR set and not empty.
bool no_color_requested(const char* no_color);

// How a cell shows without colours, by the lightness of its two colours as a
// monochrome screen shows them: a shaded ground in reverse video (bold for
// the lightest grounds), bright text on a dark ground in bold, and text
// brighter than its shaded ground, which reverse video would show dark,
// underlined. So every pair of colours that marks a highlight stays apart.
struct MonochromeLook {
  bool reverse = false, bold = false, underline = false;
  bool operator==(const MonochromeLook&) const = default;
};
MonochromeLook monochrome_look(Rgb foreground, Rgb background);

}  // namespace platform
