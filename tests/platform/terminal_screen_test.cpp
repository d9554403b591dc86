// Palette colours, glyph fallbacks and the diff renderer, checked through a
// model terminal that shows what the renderer's bytes draw.
#include "platform/terminal_screen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/colors.h"
#include "platform/cp437.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_glyphs.h"
#include "tests/platform/terminal_emulator.h"

namespace {

using namespace platform;
using testing_support::TermColor;
using testing_support::TerminalEmulator;

// Puts red in the top byte, so the result reads like the hex literals in the tables: Rgb{0xAA,
// 0x55, 0x00} becomes 0xAA5500.
uint32_t packed(Rgb c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// ---- Colours ----

TEST(Colors, EgaValuesToRgb) {
  struct Case {
    uint8_t ega;
    uint32_t rgb;
  };
  // An EGA value has two bits per channel. Bits 0 to 2 add 0xAA to blue, green and red, and bits 3
  // to 5 add 0x55 in the same order. 0x14 is 0x10 + 0x04, so green gets 0x55 and red 0xAA, which
  // gives AA5500; 0x09 sets both blue bits and gives 0000FF.
  const Case cases[] = {
      {0x00, 0x000000}, {0x01, 0x0000AA}, {0x02, 0x00AA00}, {0x04, 0xAA0000}, {0x08, 0x000055},
      {0x10, 0x005500}, {0x20, 0x550000}, {0x09, 0x0000FF}, {0x14, 0xAA5500}, {0x38, 0x555555},
      {0x07, 0xAAAAAA}, {0x3F, 0xFFFFFF}, {0x19, 0x0055FF}, {0x24, 0xFF0000}, {0x3E, 0xFFFF55},
      {0x06, 0xAAAA00}, {0x03, 0x00AAAA},
  };
  for (const Case& c : cases) EXPECT_EQ(packed(ega_to_rgb(c.ega)), c.rgb) << "EGA value " << int(c.ega);
}

TEST(Colors, AllSixtyFourEgaValuesAreDistinctLevelsOfThirds) {
  std::vector<uint32_t> seen;
  for (int ega = 0; ega < 64; ++ega) {
    Rgb c = ega_to_rgb(static_cast<uint8_t>(ega));
    // The two bits of a channel can only give 00, 55, AA or FF, all multiples of 0x55. Four levels
    // on three channels make 64 colours, so 64 distinct results use up the whole range.
    for (uint8_t channel : {c.r, c.g, c.b}) EXPECT_EQ(channel % 0x55, 0) << ega;
    seen.push_back(packed(c));
  }
  // std::unique drops only neighbouring duplicates, hence the sort first. It returns the end
  // iterator when nothing was dropped.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(Colors, DefaultPaletteMapsOntoTheAnsiColoursExactly) {
  // PC order (blue before red) against ANSI order (red before blue).
  const int ansi_for_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int reg = 0; reg < 16; ++reg) {
    Rgb c = ega_to_rgb(bios::kDefaultPalette[reg]);
    EXPECT_EQ(nearest_ansi16(c), ansi_for_pc[reg]) << "register " << reg;
    // The nearest match must also be an exact one. Register 6 holds 0x14, which is AA5500, and
    // that has to be ANSI colour 3 itself and not merely something close to it.
    EXPECT_EQ(kAnsiColors[ansi_for_pc[reg]], c) << "register " << reg;
  }
}

TEST(Colors, NearestOf256) {
  struct Case {
    uint32_t rgb;
    int index;
  };
  // The expected indices all lie at 16 or above, even where one of the first sixteen colours would
  // match exactly. AAAAAA is ANSI colour 7, yet 248 (A8A8A8) is wanted, and 555555 goes to the
  // grey 240 (585858), which is closer than the cube's 5F5F5F.
  const Case cases[] = {
      {0x000000, 16},  {0xFFFFFF, 231}, {0xFF0000, 196}, {0x00FF00, 46},  {0x0000FF, 21},
      {0xAA0000, 124}, {0x0000AA, 19},  {0xAA5500, 130}, {0x55FF55, 83},  {0x555555, 240},
      {0xAAAAAA, 248}, {0x0055FF, 27},  {0xFFFF55, 227}, {0x080808, 232}, {0xEEEEEE, 255},
  };
  for (const Case& c : cases) {
    // The casts keep the low byte of each shifted value, which undoes packed().
    Rgb rgb{static_cast<uint8_t>(c.rgb >> 16), static_cast<uint8_t>(c.rgb >> 8), static_cast<uint8_t>(c.rgb)};
    EXPECT_EQ(nearest_xterm256(rgb), c.index) << std::hex << c.rgb;
  }
}

// Indices 16 to 231 form a cube, 16 + 36r + 6g + b, with the levels 00, 5F, 87, AF, D7 and FF. 130
// - 16 = 114 = 3*36 + 1*6 + 0, hence AF5F00. From 232 on come greys in steps of 10, from 08 to EE.
// Index 9 shows that the low sixteen follow the project's ANSI values.
TEST(Colors, XtermPaletteValues) {
  EXPECT_EQ(packed(xterm_color(16)), 0x000000u);
  EXPECT_EQ(packed(xterm_color(17)), 0x00005Fu);
  EXPECT_EQ(packed(xterm_color(59)), 0x5F5F5Fu);
  EXPECT_EQ(packed(xterm_color(130)), 0xAF5F00u);
  EXPECT_EQ(packed(xterm_color(231)), 0xFFFFFFu);
  EXPECT_EQ(packed(xterm_color(232)), 0x080808u);
  EXPECT_EQ(packed(xterm_color(255)), 0xEEEEEEu);
  EXPECT_EQ(packed(xterm_color(9)), 0xFF5555u);
}

TEST(Colors, NearestOf16) {
  // The exact colour is absent from the sixteen. 0055FF differs from 5555FF in red alone, but from
  // 0000AA in both green and blue.
  EXPECT_EQ(nearest_ansi16(ega_to_rgb(0x19)), 12);  // 0055FF: bright blue
  EXPECT_EQ(nearest_ansi16(ega_to_rgb(0x24)), 1);   // FF0000 is nearer AA0000 than FF5555
  EXPECT_EQ(nearest_ansi16(Rgb{0xA0, 0xA0, 0xA8}), 7);
  EXPECT_EQ(nearest_ansi16(Rgb{0x10, 0x10, 0x10}), 0);
}

TEST(Colors, ChoiceOfColourMode) {
  struct Case {
    const char* colorterm;
    int colors;
    bool rgb;
    ColorMode mode;
  };
  // The rows fix the precedence. A COLORTERM of "truecolor" or "24bit" wins even over a count of
  // 8, then the RGB flag or a count of 1 << 24 gives true colour, and after that the count decides
  // by thresholds: 88 colours are treated as 16, while 2 or -1 mean no colour at all. An unknown
  // word such as "yes" leaves the decision to the count.
  const Case cases[] = {
      {"truecolor", 8, false, ColorMode::kTrueColor},
      {"24bit", 256, false, ColorMode::kTrueColor},
      {nullptr, 256, true, ColorMode::kTrueColor},
      {nullptr, 1 << 24, false, ColorMode::kTrueColor},
      {nullptr, 256, false, ColorMode::k256},
      {"yes", 256, false, ColorMode::k256},
      {"", 88, false, ColorMode::k16},
      {nullptr, 16, false, ColorMode::k16},
      {nullptr, 8, false, ColorMode::k8},
      {nullptr, -1, false, ColorMode::kMonochrome},
      {nullptr, 2, false, ColorMode::kMonochrome},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_color_mode(c.colorterm, c.colors, c.rgb), c.mode)
        << (c.colorterm ? c.colorterm : "(unset)") << " " << c.colors << " " << c.rgb;
  EXPECT_EQ(choose_glyph_mode(true, false), GlyphMode::kUtf8);
  EXPECT_EQ(choose_glyph_mode(false, true), GlyphMode::kLineDrawing);
  EXPECT_EQ(choose_glyph_mode(false, false), GlyphMode::kAscii);
}

TEST(Colors, NoColorIsAnyValueButEmpty) {
  EXPECT_FALSE(no_color_requested(nullptr));
  EXPECT_FALSE(no_color_requested(""));
  EXPECT_TRUE(no_color_requested("1"));
  // The value is not read as a boolean, so "0" turns colours off just as "1" does.
  EXPECT_TRUE(no_color_requested("0"));
}

// Without colours, each program's attributes under its own palette: the
// standard EGA one for install, tavo's own for tavo.
struct MonoCase {
  const char* what;
  const uint8_t* palette;
  uint8_t attr;
  MonochromeLook look;  // reverse, bold, underline
};

// Indexed by colour register, giving the EGA value it holds. Register 6 holds 0x14 (brown, AA5500)
// instead of 0x06, and registers 8 to 15 have bits 3 to 5 set, which adds 0x55 to all three
// channels.
constexpr uint8_t kEgaPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
// Registers do not have their usual colours here: 2 is a blue (0055FF), 5 is grey and 7 is white.
// Some share a value, as 6 and 10 do, so an attribute says nothing about its look until it has
// gone through the palette.
constexpr uint8_t kTavoPalette[16] = {0x00, 0x08, 0x19, 0x38, 0x24, 0x07, 0x01, 0x3F,
                                      0x14, 0x36, 0x01, 0x22, 0x26, 0x06, 0x3F, 0x3F};

// The low four bits of an attribute pick the text register and bits 4 to 6 the background; bit 7
// is blink and is masked off. With tavo's palette 0x57 takes register 7 for text (FFFFFF) and
// register 5 for background (AAAAAA).
MonochromeLook look_of(const uint8_t* palette, uint8_t attr) {
  return monochrome_look(ega_to_rgb(palette[attr & 15]), ega_to_rgb(palette[(attr >> 4) & 7]));
}

TEST(Colors, MonochromeLooks) {
  // In these rows a light enough background (cyan, grey, 0055FF) gives reverse, while black and
  // dark blue do not. Under reverse, bold tells a grey background from a coloured one and
  // underline marks bright text. Without reverse, bold marks bright text. The tavo button 0x57,
  // white on grey, therefore has all three.
  const MonoCase cases[] = {
      {"plain grey on black", kEgaPalette, 0x07, {false, false, false}},
      {"white on black", kEgaPalette, 0x0F, {false, true, false}},
      {"black on black", kEgaPalette, 0x00, {false, false, false}},
      {"black on grey", kEgaPalette, 0x70, {true, true, false}},
      {"install: window, blue on cyan", kEgaPalette, 0x31, {true, false, false}},
      {"install: title, yellow on cyan", kEgaPalette, 0x3E, {true, false, true}},
      {"install: field, blue on grey", kEgaPalette, 0x71, {true, true, false}},
      {"install: focus, white on blue", kEgaPalette, 0x1F, {false, true, false}},
      {"install: refusal, red on cyan", kEgaPalette, 0x34, {true, false, false}},
      {"tavo: body", kTavoPalette, 0x20, {true, false, false}},
      {"tavo: list line", kTavoPalette, 0x15, {false, false, false}},
      {"tavo: highlighted line", kTavoPalette, 0x27, {true, false, true}},
      {"tavo: dialog window", kTavoPalette, 0x50, {true, true, false}},
      {"tavo: button", kTavoPalette, 0x57, {true, true, true}},
      {"tavo: information label", kTavoPalette, 0x12, {false, false, false}},
      {"tavo: information value", kTavoPalette, 0x17, {false, true, false}},
  };
  for (const MonoCase& c : cases) {
    const MonochromeLook look = look_of(c.palette, c.attr);
    EXPECT_EQ(look, c.look) << c.what << ": reverse " << look.reverse << " bold " << look.bold
                            << " underline " << look.underline;
  }
}

TEST(Colors, EveryHighlightStaysVisibleInMonochrome) {
  // Each pair: an item and the same item highlighted, or an area and what is
  // set off from it.
  struct Pair {
    const char* what;
    const uint8_t* palette;
    uint8_t plain, marked;
  };
  // What counts is that the two looks differ in at least one of the three flags. The install
  // window (0x31) and its fields (0x71) are both reversed and are told apart by bold alone, so a
  // change to the bold rule in monochrome_look could make the fields vanish into the window.
  const Pair pairs[] = {
      {"install: menu item and focused item", kEgaPalette, 0x31, 0x1F},
      {"install: field and field being edited", kEgaPalette, 0x71, 0x1F},
      {"install: window and its fields", kEgaPalette, 0x31, 0x71},
      {"install: window and its title", kEgaPalette, 0x31, 0x3E},
      {"install: window and progress bar", kEgaPalette, 0x31, 0x71},
      {"tavo: list line and highlighted line", kTavoPalette, 0x15, 0x27},
      {"tavo: dialog window and its buttons", kTavoPalette, 0x50, 0x57},
      {"tavo: dialog window and the search field", kTavoPalette, 0x50, 0x07},
      {"tavo: body and dialog window", kTavoPalette, 0x20, 0x50},
      {"tavo: body and list", kTavoPalette, 0x20, 0x10},
      {"tavo: information label and value", kTavoPalette, 0x12, 0x17},
  };
  for (const Pair& p : pairs) EXPECT_NE(look_of(p.palette, p.plain), look_of(p.palette, p.marked)) << p.what;
}

// ---- Glyphs ----

std::array<char, 128> vt100_acs() { return ansi_caps(ColorMode::k16, GlyphMode::kLineDrawing).acs_map; }

TEST(Glyphs, Utf8ForEveryCode) {
  const auto acs = vt100_acs();
  struct Case {
    uint8_t code;
    const char* text;
  };
  const Case cases[] = {{0x00, " "}, {0x01, "☺"}, {0x03, "♥"}, {0x18, "↑"}, {0x41, "A"},
                        {0x7F, "⌂"}, {0x82, "é"}, {0xB0, "░"}, {0xB3, "│"}, {0xC9, "╔"},
                        {0xCD, "═"}, {0xDB, "█"}, {0xE3, "π"}, {0xF8, "°"}, {0xFF, "\u00a0"}};
  for (const Case& c : cases) EXPECT_EQ(glyph_for(c.code, GlyphMode::kUtf8, acs).text, c.text);
  // The expected text is built from cp437_to_unicode for all 256 codes. Code 0 is the exception:
  // it must come out as a space, because a NUL byte sent to a terminal draws nothing and would
  // leave the cell unpainted.
  for (int code = 0; code < 256; ++code) {
    Glyph g = glyph_for(static_cast<uint8_t>(code), GlyphMode::kUtf8, acs);
    std::string expected;
    append_utf8(expected, code == 0 ? U' ' : cp437_to_unicode(static_cast<uint8_t>(code)));
    EXPECT_EQ(g.text, expected) << code;
    EXPECT_FALSE(g.line_drawing);
    // A control byte or DEL would act on the terminal instead of drawing. The loop variable is
    // unsigned so that UTF-8 bytes from 0x80 up count as large values and pass.
    for (unsigned char byte : g.text) EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << code;
  }
}

TEST(Glyphs, LineDrawingWhereTheTerminalHasIt) {
  const auto acs = vt100_acs();
  struct Case {
    uint8_t code;
    char acs;
  };
  // The VT100 set has one kind of line, so single and double box characters share a letter: 0xC4
  // and 0xCD both become 'q', and 0xDA and 0xC9 both become 'l'.
  const Case cases[] = {{0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'},
                        {0xBF, 'k'}, {0xBB, 'k'}, {0xC0, 'm'}, {0xBC, 'j'}, {0xC3, 't'}, {0xB9, 'u'},
                        {0xC2, 'w'}, {0xCA, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xB1, 'a'}, {0xDB, '0'},
                        {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},
                        {0xFA, '~'}, {0x04, '`'}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','}};
  for (const Case& c : cases) {
    Glyph g = glyph_for(c.code, GlyphMode::kLineDrawing, acs);
    EXPECT_TRUE(g.line_drawing) << int(c.code);
    EXPECT_EQ(g.text, std::string(1, c.acs)) << int(c.code);
  }
  // A terminal whose set puts its own bytes there (the Linux console's CP437).
  std::array<char, 128> console{};
  // The map is indexed by the VT100 letter and holds the byte to send for it; a zero entry means
  // the terminal has no such character. With 'q' alone filled in, 0xCD looks up 'q' and sends
  // 0xC4.
  console['q'] = '\xC4';
  Glyph g = glyph_for(0xCD, GlyphMode::kLineDrawing, console);
  EXPECT_TRUE(g.line_drawing);
  EXPECT_EQ(g.text, "\xC4");
  // Where the terminal lacks a character, ASCII stands in.
  g = glyph_for(0xC9, GlyphMode::kLineDrawing, console);
  // 0xC9 needs 'l', whose entry is zero, so it falls back to the '+' of the ASCII table. The flag
  // has to be false as well, or the terminal would draw the '+' from its line-drawing set.
  EXPECT_FALSE(g.line_drawing);
  EXPECT_EQ(g.text, "+");
  // Plain characters stay plain.
  g = glyph_for('A', GlyphMode::kLineDrawing, acs);
  EXPECT_FALSE(g.line_drawing);
  EXPECT_EQ(g.text, "A");
}

TEST(Glyphs, AsciiForEveryCode) {
  const auto acs = vt100_acs();
  struct Case {
    uint8_t code;
    char ascii;
  };
  // Accented letters lose their accent (0x82 becomes 'e'), corners become '+', and codes with no
  // visible shape become a space.
  const Case cases[] = {{0x00, ' '}, {0x01, 'o'}, {0x18, '^'}, {0x19, 'v'}, {0x41, 'A'},  {0x7E, '~'},
                        {0x7F, '^'}, {0x80, 'C'}, {0x82, 'e'}, {0x9A, 'U'}, {0xA4, 'n'},  {0xB0, ':'},
                        {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '='}, {0xC9, '+'},  {0xDA, '+'},
                        {0xD9, '+'}, {0xDB, '#'}, {0xE1, 'B'}, {0xF1, '+'}, {0xF8, '\''}, {0xFF, ' '}};
  for (const Case& c : cases) EXPECT_EQ(ascii_fallback(c.code), c.ascii) << int(c.code);
  for (int code = 0; code < 256; ++code) {
    Glyph g = glyph_for(static_cast<uint8_t>(code), GlyphMode::kAscii, acs);
    // A fatal check, because the next lines read text[0]. One byte per code also keeps each glyph
    // one column wide.
    ASSERT_EQ(g.text.size(), 1u) << code;
    EXPECT_TRUE(g.text[0] >= 0x20 && g.text[0] < 0x7F) << code;
    EXPECT_FALSE(g.line_drawing) << code;
    // Codes that are already printable ASCII must pass through unchanged.
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(g.text[0], code);
    }
  }
}

// ---- The renderer ----

bios::VideoState fresh_state() {
  bios::VideoState state;
  std::memcpy(state.palette, bios::kDefaultPalette, sizeof state.palette);
  // A cell is two bytes, the character code and then the attribute. The loop covers the whole
  // buffer, so the pages out of sight are blank grey on black too.
  for (int i = 0; i < bios::kBufferBytes; i += 2) {
    state.buffer[i] = ' ';
    state.buffer[i + 1] = 0x07;
  }
  return state;
}

// cell_offset gives the byte position of the code, and the attribute follows it. Nothing is
// checked here, so callers must keep the row below 25 and the column below 80.
void set_cell(bios::VideoState& state, int page, int row, int col, uint8_t code, uint8_t attr) {
  uint8_t* cell = state.buffer + bios::cell_offset(page, row, col);
  cell[0] = code;
  cell[1] = attr;
}

// Every code, every attribute (blink bit included, which must not matter).
bios::VideoState test_pattern() {
  bios::VideoState state = fresh_state();
  // 7 is odd, so i * 7 modulo 256 runs through all 256 attributes within the first 256 cells, and
  // the pattern then repeats. Cell 300, at row 3 and column 60, gets code 44 and attribute 2100 &
  // 0xFF = 0x34.
  for (int i = 0; i < bios::kColumns * bios::kRows; ++i)
    set_cell(state, 0, i / bios::kColumns, i % bios::kColumns, static_cast<uint8_t>(i & 0xFF),
             static_cast<uint8_t>((i * 7) & 0xFF));
  return state;
}

// Compares the model terminal with the visible page, cell by cell.
::testing::AssertionResult shows_page(const TerminalEmulator& term, const bios::VideoState& state,
                                      const TerminalCaps& caps) {
  // The wanted look comes from the same mapping functions that the tests above check on their own,
  // so a mismatch here points at the bytes the renderer sent. The comparison stops at the first
  // wrong cell and describes it.
  for (int row = 0; row < bios::kRows; ++row) {
    for (int col = 0; col < bios::kColumns; ++col) {
      const uint8_t code = state.buffer[bios::cell_offset(state.active_page, row, col)];
      const uint8_t attr = state.buffer[bios::cell_offset(state.active_page, row, col) + 1];
      const auto& cell = term.cell(row, col);
      Glyph glyph = glyph_for(code, caps.glyphs, caps.acs_map);
      const Rgb fg = ega_to_rgb(state.palette[attr & 15]);
      const Rgb bg = ega_to_rgb(state.palette[(attr >> 4) & 7]);
      // Monochrome leaves these two as constructed, so a cell that was given a colour in that mode
      // does not match.
      TermColor want_fg, want_bg;
      bool want_bold = false, want_reverse = false, want_underline = false;
      switch (caps.colors) {
        case ColorMode::kTrueColor:
          want_fg = TermColor::rgb(packed(fg));
          want_bg = TermColor::rgb(packed(bg));
          break;
        case ColorMode::k256:
          want_fg = TermColor::index(static_cast<uint32_t>(nearest_xterm256(fg)));
          want_bg = TermColor::index(static_cast<uint32_t>(nearest_xterm256(bg)));
          break;
        case ColorMode::k16:
          want_fg = TermColor::index(static_cast<uint32_t>(nearest_ansi16(fg)));
          want_bg = TermColor::index(static_cast<uint32_t>(nearest_ansi16(bg)));
          break;
        // Eight colours keep the low three bits of the ANSI index, and bold stands in for
        // brightness in the text. FF5555 is index 9 and so becomes colour 1 with bold. A bright
        // background has no such substitute and falls back to its dark form.
        case ColorMode::k8:
          want_fg = TermColor::index(static_cast<uint32_t>(nearest_ansi16(fg) & 7));
          want_bold = nearest_ansi16(fg) >= 8;
          want_bg = TermColor::index(static_cast<uint32_t>(nearest_ansi16(bg) & 7));
          break;
        case ColorMode::kMonochrome: {
          const MonochromeLook look = monochrome_look(fg, bg);
          want_reverse = look.reverse;
          want_bold = look.bold;
          want_underline = look.underline;
          break;
        }
      }
      if (cell.glyph != glyph.text || cell.line_drawing != glyph.line_drawing || cell.fg != want_fg ||
          cell.bg != want_bg || cell.bold != want_bold || cell.reverse != want_reverse ||
          cell.underline != want_underline) {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << col << " code " << int(code) << " attr " << int(attr)
               << ": shows '" << cell.glyph << "' " << describe(cell.fg) << " on " << describe(cell.bg)
               << (cell.bold ? " bold" : "") << (cell.reverse ? " reverse" : "")
               << (cell.underline ? " underline" : "") << ", wanted '" << glyph.text << "' "
               << describe(want_fg) << " on " << describe(want_bg) << (want_bold ? " bold" : "")
               << (want_reverse ? " reverse" : "") << (want_underline ? " underline" : "");
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ScreenRenderer, DrawsEveryCodeAndAttributeInEachColourMode) {
  const bios::VideoState state = test_pattern();
  for (ColorMode mode :
       {ColorMode::kTrueColor, ColorMode::k256, ColorMode::k16, ColorMode::k8, ColorMode::kMonochrome}) {
    for (GlyphMode glyphs : {GlyphMode::kUtf8, GlyphMode::kLineDrawing, GlyphMode::kAscii}) {
      // A new renderer and a new terminal for each of the fifteen combinations, so nothing drawn
      // in one mode can hide a gap in the next. The first frame of a renderer has to clear the
      // screen, and do so once.
      ScreenRenderer renderer(ansi_caps(mode, glyphs));
      TerminalEmulator term(80, 25);
      term.feed(renderer.render(state, 80, 25));
      EXPECT_TRUE(shows_page(term, state, renderer.caps()))
          << "colour mode " << int(mode) << ", glyphs " << int(glyphs);
      EXPECT_EQ(term.clears, 1);
    }
  }
}

TEST(ScreenRenderer, SendsOnlyWhatChanged) {
  bios::VideoState state = test_pattern();
  ScreenRenderer renderer(ansi_caps(ColorMode::kTrueColor, GlyphMode::kUtf8));
  TerminalEmulator term(80, 25);
  term.feed(renderer.render(state, 80, 25));
  // With nothing changed the frame is empty: not even a cursor move or a colour reset may be sent.
  EXPECT_EQ(renderer.render(state, 80, 25), "");

  set_cell(state, 0, 3, 10, 'X', 0x1E);
  set_cell(state, 0, 24, 79, 0xC9, 0x4F);
  set_cell(state, 0, 12, 0, 'Y', 0x70);
  // Two terminals get the same bytes. The blank one counts what this frame alone wrote, while term
  // still has the first frame and shows whether the changes land correctly on top of it.
  TerminalEmulator changes(80, 25);
  std::string out = renderer.render(state, 80, 25);
  changes.feed(out);
  term.feed(out);
  // The three cells lie far apart, so a count of exactly 3 also proves that the renderer jumps
  // over unchanged cells and does not rewrite the stretch between them. One of them is the bottom
  // right cell, which is drawn here as usual.
  EXPECT_EQ(changes.cells_written, 3);
  EXPECT_EQ(changes.clears, 0);
  EXPECT_TRUE(shows_page(term, state, renderer.caps()));
  EXPECT_EQ(renderer.render(state, 80, 25), "");
}

TEST(ScreenRenderer, PaletteChangeRedrawsTheCellsOfThatRegister) {
  bios::VideoState state = test_pattern();
  ScreenRenderer renderer(ansi_caps(ColorMode::kTrueColor, GlyphMode::kUtf8));
  TerminalEmulator term(80, 25);
  term.feed(renderer.render(state, 80, 25));

  // No byte of the buffer changes, only the colour behind register 1 (0000AA to 0055FF). A
  // renderer that compared codes and attributes alone would miss this.
  state.palette[1] = 0x19;
  int using_register = 0;
  for (int i = 0; i < 2000; ++i) {
    uint8_t attr = state.buffer[i * 2 + 1];
    // A cell counts once whether register 1 is its text, its background or both, as in 0x11. The
    // masks leave out the blink bit, so 0x90 counts as a background of 1.
    if ((attr & 15) == 1 || ((attr >> 4) & 7) == 1) ++using_register;
  }
  TerminalEmulator changes(80, 25);
  std::string out = renderer.render(state, 80, 25);
  changes.feed(out);
  term.feed(out);
  EXPECT_EQ(changes.cells_written, using_register);
  EXPECT_TRUE(shows_page(term, state, renderer.caps()));
}

TEST(ScreenRenderer, ShowsTheVisiblePage) {
  bios::VideoState state = test_pattern();
  // Apart from this row, page 1 still has the blanks of fresh_state, so the switch must also wipe
  // out the pattern of page 0.
  for (int col = 0; col < 80; ++col) set_cell(state, 1, 5, col, 'p', 0x2A);
  ScreenRenderer renderer(ansi_caps(ColorMode::k256, GlyphMode::kUtf8));
  TerminalEmulator term(80, 25);
  term.feed(renderer.render(state, 80, 25));
  state.active_page = 1;
  term.feed(renderer.render(state, 80, 25));
  EXPECT_TRUE(shows_page(term, state, renderer.caps()));
  // shows_page takes the page number from the state; this line checks the text itself, which is
  // found on page 1 alone.
  EXPECT_EQ(term.row_text(5), std::string(80, 'p'));
}

TEST(ScreenRenderer, CursorPositionShapeAndHiding) {
  struct Case {
    int row, col;
    uint8_t start, end;
    CursorLook look;
  };
  const Case cases[] = {
      {20, 5, 6, 7, CursorLook::kUnderline},  {0, 0, 0, 8, CursorLook::kBlock},
      {24, 79, 0, 7, CursorLook::kBlock},     {3, 3, 13, 14, CursorLook::kUnderline},
      {25, 0, 6, 7, CursorLook::kHidden},     {10, 80, 6, 7, CursorLook::kHidden},
      {10, 10, 0x20, 0, CursorLook::kHidden},
  };
  for (const Case& c : cases) {
    bios::VideoState state = fresh_state();
    state.cursor[0] = {static_cast<uint8_t>(c.row), static_cast<uint8_t>(c.col)};
    state.cursor_start = c.start;
    state.cursor_end = c.end;
    EXPECT_EQ(cursor_look(state), c.look) << c.row << "," << c.col;
    ScreenRenderer renderer(ansi_caps(ColorMode::kTrueColor, GlyphMode::kUtf8));
    TerminalEmulator term(80, 25);
    term.feed(renderer.render(state, 80, 25));
    EXPECT_EQ(term.cursor_visible, c.look != CursorLook::kHidden) << c.row << "," << c.col;
    if (c.look != CursorLook::kHidden) {
      EXPECT_EQ(term.cursor_row, c.row);
      EXPECT_EQ(term.cursor_col, c.col);
      // These are the terminal's own cursor style numbers: 1 is a blinking block and 3 a blinking
      // underline.
      EXPECT_EQ(term.cursor_style, c.look == CursorLook::kBlock ? 1 : 3);
    }
  }
}

TEST(ScreenRenderer, CursorFollowsThePageAndReturnsAfterDrawing) {
  bios::VideoState state = test_pattern();
  // Each page has its own cursor, while the shape is shared between them.
  state.cursor[0] = {20, 5};
  state.cursor[1] = {2, 70};
  ScreenRenderer renderer(ansi_caps(ColorMode::kTrueColor, GlyphMode::kUtf8));
  TerminalEmulator term(80, 25);
  term.feed(renderer.render(state, 80, 25));
  set_cell(state, 0, 7, 7, '!', 0x07);  // drawing moves the terminal's cursor
  term.feed(renderer.render(state, 80, 25));
  EXPECT_EQ(term.cursor_row, 20);
  EXPECT_EQ(term.cursor_col, 5);
  state.active_page = 1;
  term.feed(renderer.render(state, 80, 25));
  EXPECT_EQ(term.cursor_row, 2);
  EXPECT_EQ(term.cursor_col, 70);
  // From here on no cell changes, so the renderer has to compare the cursor as well as the buffer
  // to notice that there is something to send.
  state.cursor[1] = {25, 0};
  term.feed(renderer.render(state, 80, 25));
  EXPECT_FALSE(term.cursor_visible);
  // The cursor comes back into sight and changes shape in the same frame, so both the show
  // sequence and the new style have to be sent.
  state.cursor[1] = {1, 1};
  state.cursor_start = 0;
  term.feed(renderer.render(state, 80, 25));
  EXPECT_TRUE(term.cursor_visible);
  EXPECT_EQ(term.cursor_style, 1);
}

TEST(ScreenRenderer, TooSmallTerminalGetsAMessageUntilItGrows) {
  const bios::VideoState state = test_pattern();
  // One renderer serves all the sizes below, so it has to notice each change of size by itself.
  // Each block has a new terminal, which shows what that frame alone sends.
  ScreenRenderer renderer(ansi_caps(ColorMode::kTrueColor, GlyphMode::kUtf8));
  {
    TerminalEmulator term(79, 25);
    term.feed(renderer.render(state, 79, 25));
    EXPECT_EQ(term.row_text(0), "Terminal too small: need 80 x 25, have 79 x 25");
    EXPECT_EQ(term.row_text(1), "");
    EXPECT_FALSE(term.cursor_visible);
    EXPECT_EQ(renderer.render(state, 79, 25), "");  // shown once
  }
  {
    TerminalEmulator term(30, 10);
    term.feed(renderer.render(state, 30, 10));
    std::string text;
    // The message has 46 characters, so 30 go on the first row and 16 on the second. The first row
    // ends in the space after "x", which row_text would trim, so the cells are joined one by one
    // and only the padding at the very end is cut.
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 30; ++col) text += term.cell(row, col).glyph;
    EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1),
              "Terminal too small: need 80 x 25, have 30 x 10");
  }
  {
    // Wide enough but one row short: either dimension alone brings up the message.
    TerminalEmulator term(120, 24);
    term.feed(renderer.render(state, 120, 24));
    EXPECT_EQ(term.row_text(0), "Terminal too small: need 80 x 25, have 120 x 24");
  }
  TerminalEmulator term(80, 25);
  term.feed(renderer.render(state, 80, 25));
  // After the message the whole page has to be drawn again from a cleared screen, although the
  // state is the same as before.
  EXPECT_EQ(term.clears, 1);
  EXPECT_TRUE(shows_page(term, state, renderer.caps()));
}

TEST(ScreenRenderer, LargerTerminalShowsThePageAtTheTopLeft) {
  const bios::VideoState state = test_pattern();
  ScreenRenderer renderer(ansi_caps(ColorMode::kTrueColor, GlyphMode::kUtf8));
  TerminalEmulator term(100, 30);
  term.feed(renderer.render(state, 100, 30));
  EXPECT_TRUE(shows_page(term, state, renderer.caps()));
  // Beside the page, rows 0 to 24 are checked from column 80 on; below it, rows 25 to 29 are
  // checked across the full width.
  for (int row = 0; row < 30; ++row)
    for (int col = row < 25 ? 80 : 0; col < 100; ++col) EXPECT_EQ(term.cell(row, col).glyph, " ");
}

TEST(ScreenRenderer, InvalidateDrawsEverythingAgain) {
  const bios::VideoState state = test_pattern();
  ScreenRenderer renderer(ansi_caps(ColorMode::k16, GlyphMode::kUtf8));
  // This output is thrown away, which leaves the renderer believing that the page is on a terminal
  // that in fact never got it.
  renderer.render(state, 80, 25);
  renderer.invalidate();
  TerminalEmulator term(80, 25);
  term.feed(renderer.render(state, 80, 25));
  EXPECT_EQ(term.clears, 1);
  // 80 x 25 cells. Blank ones are written too, not left to the clear.
  EXPECT_EQ(term.cells_written, 2000);
  EXPECT_TRUE(shows_page(term, state, renderer.caps()));
}

TEST(ScreenRenderer, KeepsTheLastCellWhereWritingItWouldScroll) {
  bios::VideoState state = fresh_state();
  set_cell(state, 0, 24, 79, 'Z', 0x07);
  set_cell(state, 0, 24, 78, 'Y', 0x07);
  TerminalCaps caps = ansi_caps(ColorMode::k16, GlyphMode::kUtf8);
  // On such a terminal, writing the bottom right cell moves the whole screen up one line, so that
  // cell has to be left out. 'Y' beside it must still appear, which shows that nothing more than
  // the last cell is given up.
  caps.last_cell_scrolls = true;
  {
    ScreenRenderer renderer(caps);
    TerminalEmulator term(80, 25);
    term.feed(renderer.render(state, 80, 25));
    EXPECT_EQ(term.cell(24, 78).glyph, "Y");
    EXPECT_EQ(term.cell(24, 79).glyph, " ");
  }
  {
    ScreenRenderer renderer(caps);
    // With 81 columns, column 79 is no longer at the right edge. Writing there cannot scroll, so
    // 'Z' has to be drawn.
    TerminalEmulator term(81, 25);
    term.feed(renderer.render(state, 81, 25));
    EXPECT_EQ(term.cell(24, 79).glyph, "Z");
  }
}

TEST(ScreenRenderer, GlyphsOfDoubtfulWidthArePositionedAfresh) {
  // A terminal that draws ☺ two columns wide must not shift the rest of the row.
  bios::VideoState state = fresh_state();
  // The ☺ falls on columns 0, 2, 4, 6 and 8, five in all, each followed by an 'a' that would be
  // shifted if the terminal drew the ☺ too wide.
  for (int col = 0; col < 10; ++col) set_cell(state, 0, 0, col, col % 2 ? 'a' : 0x01, 0x07);
  ScreenRenderer renderer(ansi_caps(ColorMode::k16, GlyphMode::kUtf8));
  std::string out = renderer.render(state, 80, 25);
  size_t moves = 0;
  // Counts the moves to the top row, which escape sequences number from 1. Without a new position
  // after each ☺ the row could go out in one run with a single move.
  for (size_t at = out.find("\x1b[1;"); at != std::string::npos; at = out.find("\x1b[1;", at + 1)) ++moves;
  EXPECT_GE(moves, 5u);  // one after each ☺
}

}  // namespace
