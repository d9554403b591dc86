#include "platform/terminal_glyphs.h"

#include "platform/cp437.h"

namespace platform {

namespace {

// ASCII look-alikes of codes 0-31 and 128-255, 32 to a line.
constexpr char kLowFallback[] = " oo****o#o#*****><|!PS_|^v><L-^v";
constexpr char kHighFallback[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--//!<>::#|++++++|+++++"
    "++++-++++++++=+++++++++++++#####"
    "aBGpSsutFOOd8fen=+><()/~'..vn2# ";
static_assert(sizeof kLowFallback == 33 && sizeof kHighFallback == 129);

struct LineDrawing {
  uint8_t code;
  char acs;
};
constexpr LineDrawing kLineDrawing[] = {
    {0xB3, 'x'}, {0xBA, 'x'},                                         // vertical lines
    {0xC4, 'q'}, {0xCD, 'q'},                                         // horizontal lines
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},               // upper left corners
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},               // upper right
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},               // lower left
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},               // lower right
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},               // tees pointing right
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},               // pointing left
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},               // pointing down
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},               // pointing up
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},               // crossings
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'}, {0xFE, '0'},  // shades, blocks
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'}, {0x07, '~'}, {0xF9, '~'},
    {0xFA, '~'}, {0x04, '`'}, {0x18, '-'}, {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'},  // arrows up, down
    {0x1A, '+'}, {0x10, '+'}, {0x1B, ','}, {0x11, ','},                            // right, left
};

// Glyphs every terminal draws one column wide: Latin, Greek, box drawing
// and blocks. Symbols beyond them may be wide in some fonts and locales.
bool known_single_width(char32_t ch) { return ch < 0x400 || (ch >= 0x2500 && ch <= 0x259F); }

}  // namespace

char line_drawing_char(uint8_t code) {
  for (const LineDrawing& entry : kLineDrawing)
    if (entry.code == code) return entry.acs;
  return 0;
}

char ascii_fallback(uint8_t code) {
  if (code < 0x20) return kLowFallback[code];
  if (code == 0x7F) return '^';
  if (code < 0x80) return static_cast<char>(code);
  return kHighFallback[code - 0x80];
}

Glyph glyph_for(uint8_t code, GlyphMode mode, const std::array<char, 128>& acs_map) {
  Glyph glyph;
  if (mode == GlyphMode::kUtf8) {
    char32_t ch = cp437_to_unicode(code);
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) ch = ' ';  // never a control code
    append_utf8(glyph.text, ch);
    glyph.single_width = known_single_width(ch);
    return glyph;
  }
  if (mode == GlyphMode::kLineDrawing) {
    char acs = line_drawing_char(code);
    if (acs && acs_map[static_cast<uint8_t>(acs)]) {
      glyph.text = std::string(1, acs_map[static_cast<uint8_t>(acs)]);
      glyph.line_drawing = true;
      return glyph;
    }
  }
  glyph.text = std::string(1, ascii_fallback(code));
  return glyph;
}

}  // namespace platform
