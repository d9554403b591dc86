/*
 * Turns EGA colours into RGB and finds the closest match a terminal can show: one of 256 colours,
 * one of 16, or text attributes alone when colours are not wanted. The matching functions compare
 * squared RGB distances, and on a tie the lowest index wins.
 */
#include "platform/colors.h"

namespace platform {

namespace {

constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The root is left out because only the order of distances matters; the largest, 195075, fits an
// int.
int distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Luma (ITU-R BT.601), 0-255.
int lightness(Rgb c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; }

// A ground at least this light is shaded (the dark blues and red are not);
// one at least kLightGround is light (greys, white, yellow).
constexpr int kShadedGround = 64;
constexpr int kLightGround = 150;
// Text brighter than the PC's normal light grey is bright.
constexpr int kNormalText = 170;

}  // namespace

Rgb ega_to_rgb(uint8_t ega) {
  auto level = [ega](int high_bit, int low_bit) {
    // Each channel has a bit worth two thirds and one worth one third. 0x14 sets red's high bit
    // and green's low bit, giving AA 55 00, brown.
    int thirds = ((ega >> high_bit) & 1) * 2 + ((ega >> low_bit) & 1);
    return static_cast<uint8_t>(thirds * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

// ANSI order has red at 1 and blue at 4, the reverse of PC attribute numbers.
const Rgb kAnsiColors[16] = {
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

Rgb xterm_color(int index) {
  if (index < 16) return kAnsiColors[index];
  if (index < 232) {
    // Index 208 is cube 192, with digits 5, 2, 0, so the colour is 255, 135, 0.
    int cube = index - 16;
    return Rgb{kCubeLevels[cube / 36], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]};
  }
  uint8_t grey = static_cast<uint8_t>(8 + 10 * (index - 232));
  return Rgb{grey, grey, grey};
}

int nearest_xterm256(Rgb color) {
  // The search skips the first 16 entries because users can redefine them in their terminals.
  int best = 16;
  for (int index = 16; index < 256; ++index)
    if (distance(color, xterm_color(index)) < distance(color, xterm_color(best))) best = index;
  return best;
}

bool no_color_requested(const char* no_color) { return no_color != nullptr && no_color[0] != '\0'; }

// Blue on cyan has lightness 19 on 119 and becomes plain reverse; yellow on cyan, 235 on 119, is
// also underlined, which keeps titles distinct from text.
MonochromeLook monochrome_look(Rgb foreground, Rgb background) {
  const int text = lightness(foreground), ground = lightness(background);
  MonochromeLook look;
  if (ground >= kShadedGround) {
    look.reverse = true;
    look.bold = ground >= kLightGround;
    look.underline = text > ground;
  } else {
    look.bold = text > kNormalText;
  }
  return look;
}

int nearest_ansi16(Rgb color) {
  int best = 0;
  for (int index = 1; index < 16; ++index)
    if (distance(color, kAnsiColors[index]) < distance(color, kAnsiColors[best])) best = index;
  return best;
}

}  // namespace platform
