// The screenshot tool: PSF fonts and their Unicode tables, the page drawn
// in the palette's colours, the PNG file, and whole runs of the command.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/colors.h"
#include "tests/support/sandbox.h"
#include "tools/screenshot/psf_font.h"
#include "tools/screenshot/screen_image.h"
#include "tools/screenshot/screenshot_command.h"
#include "tools/westdisk_command.h"

namespace {

namespace fs = std::filesystem;
using screenshot::FontChain;
using screenshot::PsfFont;
using testing_support::read_file;
using testing_support::write_file;

using Bytes = std::vector<uint8_t>;

void put_utf8(Bytes& b, char32_t ch) {
  std::string s;
  platform::append_utf8(s, ch);
  b.insert(b.end(), s.begin(), s.end());
}

// A PSF 2 font: glyph i has every row filled with rows[i]'s byte, and the
// table entry of glyph i names the characters of chars[i]; seqs[i], if not
// empty, is written as one sequence after them.
struct Psf2Glyph {
  std::vector<uint8_t> rows;  // one byte a row (width up to 8)
  std::u32string chars;
  std::u32string sequence;
};
// Writes the 32-byte header, the glyph rows and then, if asked for, the Unicode table. After the
// four magic bytes come seven little-endian words: version, header size, flags, glyph count, bytes
// a glyph, height and width. The width's low byte is therefore at offset 28 and the first glyph at
// 32, which DamagedFontsAreRefusedWithTheirName relies on. Each glyph must bring at least height
// rows, as g.rows is indexed without a check.
Bytes psf2(int width, int height, const std::vector<Psf2Glyph>& glyphs, bool table = true) {
  Bytes b = {0x72, 0xB5, 0x4A, 0x86};
  // Rows are padded to whole bytes: a width of 10 gives 2. Just the first byte of a row takes the
  // glyph's value.
  const int row_bytes = (width + 7) / 8;
  platform::append_le32(b, 0);
  platform::append_le32(b, 32);
  platform::append_le32(b, table ? 1 : 0);
  platform::append_le32(b, static_cast<uint32_t>(glyphs.size()));
  platform::append_le32(b, static_cast<uint32_t>(row_bytes * height));
  platform::append_le32(b, static_cast<uint32_t>(height));
  platform::append_le32(b, static_cast<uint32_t>(width));
  for (const Psf2Glyph& g : glyphs)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < row_bytes; ++x) b.push_back(x == 0 ? g.rows[y] : 0);
  if (table) {
    // 0xFF closes each glyph's entry and 0xFE opens a sequence inside it. Neither byte occurs in
    // valid UTF-8, so they can't be taken for part of a character.
    for (const Psf2Glyph& g : glyphs) {
      for (char32_t ch : g.chars) put_utf8(b, ch);
      if (!g.sequence.empty()) {
        b.push_back(0xFE);
        for (char32_t ch : g.sequence) put_utf8(b, ch);
      }
      b.push_back(0xFF);
    }
  }
  return b;
}

std::vector<uint8_t> rows_of(int height, uint8_t value) { return std::vector<uint8_t>(height, value); }

// A PSF 1 font of 256 glyphs, height rows of glyph i all i; its table names
// chars[i] for glyph i, plus a sequence for glyph 1.
Bytes psf1(int height, const std::map<int, std::u16string>& chars) {
  Bytes b = {0x36, 0x04, 0x02, static_cast<uint8_t>(height)};
  for (int g = 0; g < 256; ++g)
    for (int y = 0; y < height; ++y) b.push_back(static_cast<uint8_t>(g));
  for (int g = 0; g < 256; ++g) {
    if (auto it = chars.find(g); it != chars.end())
      for (char16_t ch : it->second) platform::append_le16(b, ch);
    // 0xFFFE starts a sequence, here e with a combining acute accent. Glyph 1 gets it in every
    // font made here, so a test can check that its parts aren't mapped on their own.
    if (g == 1) {
      platform::append_le16(b, 0xFFFE);
      platform::append_le16(b, 'e');
      platform::append_le16(b, 0x0301);
    }
    platform::append_le16(b, 0xFFFF);
  }
  return b;
}

// A character in the plain list of an entry finds its glyph, while one that occurs just in a
// sequence finds none. Ten pixels a row make the stride 2 bytes, and U+1F600 checks a four-byte
// UTF-8 character.
TEST(PsfFont, Psf2TableNamesEachGlyphsCharacters) {
  const PsfFont font = PsfFont::parse(psf2(10, 3,
                                           {{rows_of(3, 0x11), U"A\u00C5", U""},
                                            {rows_of(3, 0x22), U"B", U"e\u0301"},
                                            {rows_of(3, 0x33), U"\u2550\U0001F600", U""}}),
                                      "test");
  EXPECT_EQ(font.width(), 10);
  EXPECT_EQ(font.height(), 3);
  EXPECT_EQ(font.row_bytes(), 2);
  const struct {
    char32_t ch;
    int row_byte;  // 0: no glyph
  } cases[] = {
      {U'A', 0x11},          {U'\u00C5', 0x11}, {U'B', 0x22}, {U'\u2550', 0x33},
      {U'\U0001F600', 0x33}, {U'C', 0},         {U'e', 0},    {U'\u0301', 0},  // only in a sequence
  };
  for (const auto& c : cases) {
    const uint8_t* g = font.glyph(c.ch);
    if (c.row_byte == 0) {
      EXPECT_EQ(g, nullptr) << static_cast<uint32_t>(c.ch);
    } else {
      ASSERT_NE(g, nullptr) << static_cast<uint32_t>(c.ch);
      EXPECT_EQ(g[0], c.row_byte);
      EXPECT_EQ(g[2 * 2], c.row_byte);  // the last row
      EXPECT_EQ(g[1], 0);
    }
  }
}

TEST(PsfFont, Psf1TableOfSixteenBitValues) {
  // Each glyph's rows hold its own number, so the byte read back tells which glyph was found.
  // Glyph 200 has two characters, and both must lead to it.
  const PsfFont font = PsfFont::parse(psf1(4, {{65, u"A"}, {1, u"\u263A"}, {200, u"\u2554\u2552"}}), "t");
  EXPECT_EQ(font.width(), 8);
  EXPECT_EQ(font.height(), 4);
  ASSERT_NE(font.glyph(U'A'), nullptr);
  EXPECT_EQ(font.glyph(U'A')[3], 65);
  EXPECT_EQ(font.glyph(U'\u263A')[0], 1);
  EXPECT_EQ(font.glyph(U'\u2554')[0], 200);
  EXPECT_EQ(font.glyph(U'\u2552')[0], 200);
  EXPECT_EQ(font.glyph(U'e'), nullptr);  // in glyph 1's sequence only
  EXPECT_EQ(font.glyph(U'B'), nullptr);
}

TEST(PsfFont, DamagedFontsAreRefusedWithTheirName) {
  Bytes no_table = psf1(4, {});
  no_table[2] = 0;
  Bytes short_glyphs = psf2(8, 4, {{rows_of(4, 1), U"A", U""}});
  // Leaves the header and 2 of the 4 glyph bytes that the header promises.
  short_glyphs.resize(32 + 2);
  Bytes zero_width = psf2(8, 4, {{rows_of(4, 1), U"A", U""}});
  zero_width[28] = 0;
  Bytes bad_utf8 = psf2(8, 4, {{rows_of(4, 1), U"A", U""}});
  // This is the A in the table: 32 header bytes and 4 rows of one byte come before it.
  bad_utf8[32 + 4] = 0xC3;  // a lead byte followed by the separator
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"not a font", {'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
      {"PSF 1 without a table", no_table},
      {"PSF 2 without a table", psf2(8, 4, {{rows_of(4, 1), U"A", U""}}, false)},
      {"glyphs cut short", short_glyphs},
      {"zero width", zero_width},
      {"bad UTF-8", bad_utf8},
  };
  for (const auto& c : cases) {
    // Caught by hand since the message is checked too: it must contain the name passed to parse.
    // Reaching ADD_FAILURE means that the damaged font was accepted.
    try {
      PsfFont::parse(c.bytes, "font.psf");
      ADD_FAILURE() << c.what << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("font.psf"), std::string::npos) << c.what;
    }
  }
}

TEST(PsfFont, LoadsPlainAndGzipFiles) {
  testing_support::Sandbox sandbox({{'A', "a"}});
  const Bytes bytes = psf2(8, 2, {{rows_of(2, 0x5A), U"Q", U""}});
  const fs::path plain = sandbox.root() / "font.psf";
  const fs::path packed = sandbox.root() / "font.psf.gz";
  write_file(plain, std::string(bytes.begin(), bytes.end()));
  gzFile gz = gzopen(packed.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  gzclose(gz);
  // Shows that the second file is really compressed; otherwise loading it would prove nothing
  // about gzip.
  ASSERT_NE(read_file(packed), read_file(plain));
  for (const fs::path& file : {plain, packed}) {
    const PsfFont font = PsfFont::load(file.string());
    ASSERT_NE(font.glyph(U'Q'), nullptr) << file;
    EXPECT_EQ(font.glyph(U'Q')[1], 0x5A);
  }
  EXPECT_THROW(PsfFont::load((sandbox.root() / "missing.psf").string()), std::runtime_error);
}

// The row bytes mark which glyph answered: 1 and 3 belong to the first font, 2 to the second.
// U+25BA is in neither font and falls back to U+25B6, while U+25C4 is found directly.
TEST(FontChain, TakesEachGlyphFromTheFirstFontThatHasIt) {
  std::vector<PsfFont> fonts;
  fonts.push_back(
      PsfFont::parse(psf2(8, 2, {{rows_of(2, 1), U"AB", U""}, {rows_of(2, 3), U"\u25B6", U""}}), "one"));
  fonts.push_back(PsfFont::parse(psf2(8, 2, {{rows_of(2, 2), U"BC\u25C4", U""}}), "two"));
  const FontChain chain(std::move(fonts));
  const struct {
    char32_t ch;
    int row_byte;
  } cases[] = {
      {U'A', 1},       // first font only
      {U'B', 1},       // both: the first wins
      {U'C', 2},       // second font only
      {U'\u25BA', 3},  // code 16's pointer, drawn with the triangle
      {U'\u25C4', 2},  // code 17's pointer, which the second font has
  };
  for (const auto& c : cases) {
    ASSERT_NE(chain.glyph(c.ch), nullptr) << static_cast<uint32_t>(c.ch);
    EXPECT_EQ(chain.glyph(c.ch)[0], c.row_byte) << static_cast<uint32_t>(c.ch);
  }
  EXPECT_EQ(chain.glyph(U'D'), nullptr);

  // The fonts of a chain must agree on their height, here 2 against 3, and a chain needs at least
  // one font; either fault is thrown from the constructor.
  std::vector<PsfFont> mixed;
  mixed.push_back(PsfFont::parse(psf2(8, 2, {{rows_of(2, 1), U"A", U""}}), "one"));
  mixed.push_back(PsfFont::parse(psf2(8, 3, {{rows_of(3, 1), U"A", U""}}), "two"));
  EXPECT_THROW(FontChain(std::move(mixed)), std::runtime_error);
  EXPECT_THROW(FontChain(std::vector<PsfFont>{}), std::runtime_error);
}

// An 8 x 8 font: 'A' has its top-left and bottom-right pixels set, the box
// frame piece of code 205 a full row 3.
FontChain test_fonts() {
  std::vector<uint8_t> a = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
  std::vector<uint8_t> frame = {0, 0, 0, 0xFF, 0, 0, 0, 0};
  std::vector<PsfFont> fonts;
  fonts.push_back(PsfFont::parse(psf2(8, 8, {{a, U"A", U""}, {frame, U"\u2550", U""}}), "test"));
  return FontChain(std::move(fonts));
}

// Pixels are stored row by row, 3 bytes each, without padding between rows. In a 640-wide image
// (8, 1) starts at byte (640 + 8) * 3 = 1944. x and y must lie inside the image, as nothing checks
// them.
platform::Rgb pixel(const screenshot::Image& image, int x, int y) {
  const uint8_t* p = image.rgb.data() + (static_cast<size_t>(y) * image.width + x) * 3;
  return {p[0], p[1], p[2]};
}

void put_cell(bios::VideoState& video, int page, int row, int col, uint8_t ch, uint8_t attr) {
  uint8_t* cell = video.buffer + bios::cell_offset(page, row, col);
  cell[0] = ch;
  cell[1] = attr;
}

// Starts from the default palette and hides the cursor in two ways: bit 5 of the start line turns
// it off, and row 25 is below the last row, 24. A test that wants a cursor must set both its
// position and its shape.
bios::VideoState blank_video() {
  bios::VideoState video;
  std::memcpy(video.palette, bios::kDefaultPalette, sizeof video.palette);
  video.cursor_start = 0x20;  // no cursor unless a test sets one
  for (int page = 0; page < bios::kPageCount; ++page) video.cursor[page].row = 25;
  return video;
}

// Registers 1 and 2 get values of the test's own, so the expected colours come out only if the
// drawing goes through the palette of this video state.
TEST(RenderPage, CellsInThePaletteColoursOfTheirAttribute) {
  const FontChain fonts = test_fonts();
  bios::VideoState video = blank_video();
  video.palette[2] = 0x3F;  // register 2 set to white
  video.palette[1] = 0x04;  // register 1 set to red
  // The low four bits of an attribute choose the foreground register and bits 4 to 6 the
  // background: 0x12 is register 2 on register 1, and so is 0x92.
  put_cell(video, 0, 0, 0, 'A', 0x12);
  put_cell(video, 0, 0, 1, 'A', 0x92);  // bit 7 (blinking) makes no difference
  put_cell(video, 0, 24, 79, 205, 0x1E);
  const screenshot::Image image = screenshot::render_page(video, 0, fonts, {});
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 200);
  const platform::Rgb white{0xFF, 0xFF, 0xFF}, red = platform::ega_to_rgb(0x04);
  for (int cell_x : {0, 8}) {
    EXPECT_EQ(pixel(image, cell_x + 0, 0), white);
    EXPECT_EQ(pixel(image, cell_x + 1, 0), red);
    EXPECT_EQ(pixel(image, cell_x + 7, 7), white);
    EXPECT_EQ(pixel(image, cell_x + 6, 7), red);
  }
  // The last cell: yellow row 3 on red, as register 14 and 1 give them.
  const platform::Rgb yellow = platform::ega_to_rgb(bios::kDefaultPalette[14]);
  // Column 79 covers x 632 to 639 and row 24 starts at y 192, so the frame's full row lies at y
  // 195.
  EXPECT_EQ(pixel(image, 639, 24 * 8 + 3), yellow);
  EXPECT_EQ(pixel(image, 632, 24 * 8 + 3), yellow);
  EXPECT_EQ(pixel(image, 639, 24 * 8 + 2), red);
  // Empty cells are character 0 in attribute 0: black.
  EXPECT_EQ(pixel(image, 320, 100), (platform::Rgb{0, 0, 0}));
}

TEST(RenderPage, ScaleAndPage) {
  const FontChain fonts = test_fonts();
  bios::VideoState video = blank_video();
  put_cell(video, 3, 1, 2, 'A', 0x07);
  screenshot::RenderOptions options;
  options.scale = 2;
  const screenshot::Image image = screenshot::render_page(video, 3, fonts, options);
  ASSERT_EQ(image.width, 1280);
  ASSERT_EQ(image.height, 400);
  const platform::Rgb grey = platform::ega_to_rgb(bios::kDefaultPalette[7]);
  // Scale 2 makes each 8 by 8 cell 16 by 16, so row 1, column 2 starts at x 32, y 16. The A's
  // top-left font pixel becomes a 2 by 2 square there, and the next font pixel to the right is
  // background.
  const int x0 = 2 * 16, y0 = 1 * 16;
  for (int dx : {0, 1})
    for (int dy : {0, 1}) EXPECT_EQ(pixel(image, x0 + dx, y0 + dy), grey);
  EXPECT_EQ(pixel(image, x0 + 2, y0), (platform::Rgb{0, 0, 0}));
  // Page 0 has nothing there.
  const screenshot::Image page0 = screenshot::render_page(video, 0, fonts, options);
  EXPECT_EQ(pixel(page0, x0, y0), (platform::Rgb{0, 0, 0}));
}

TEST(RenderPage, MissingGlyphsAreBoxedAndListedOnce) {
  const FontChain fonts = test_fonts();
  bios::VideoState video = blank_video();
  put_cell(video, 0, 0, 0, 'Z', 0x07);
  put_cell(video, 0, 0, 1, 'Z', 0x07);
  put_cell(video, 0, 0, 2, ' ', 0x07);  // blanks need no glyph
  put_cell(video, 0, 0, 3, 255, 0x07);  // nor does the no-break space
  put_cell(video, 0, 0, 4, 219, 0x07);  // the full block, not in the font
  std::vector<uint8_t> missing;
  const screenshot::Image image = screenshot::render_page(video, 0, fonts, {}, &missing);
  // Z stands twice on the page but is listed once, and the two blanks aren't listed at all
  // although the font lacks them.
  EXPECT_EQ(missing, (std::vector<uint8_t>{'Z', 219}));
  const platform::Rgb grey = platform::ega_to_rgb(bios::kDefaultPalette[7]), black{0, 0, 0};
  // The box is inset by one pixel: (1, 1) and (6, 6) are lit in the foreground colour, while the
  // cell's corner stays background.
  EXPECT_EQ(pixel(image, 1, 1), grey);  // the outline
  EXPECT_EQ(pixel(image, 6, 6), grey);
  EXPECT_EQ(pixel(image, 0, 0), black);
  EXPECT_EQ(pixel(image, 3, 3), black);  // inside the outline
}

TEST(RenderPage, CursorByItsShape) {
  const FontChain fonts = test_fonts();
  const platform::Rgb white = platform::ega_to_rgb(bios::kDefaultPalette[15]), black{0, 0, 0};
  const struct {
    const char* what;
    uint8_t row, start, end;
    int first_line, last_line;  // -1: no cursor
  } cases[] = {
      {"underline", 2, 6, 7, 6, 7},
      {"block", 2, 0, 8, 0, 7},  // the overwrite cursor's 0 to 8 fills the cell
      {"switched off", 2, 0x26, 7, -1, -1},
      {"parked on row 25", 25, 6, 7, -1, -1},
      {"start after end", 2, 7, 6, -1, -1},
  };
  for (const auto& c : cases) {
    bios::VideoState video = blank_video();
    // A space lights no pixel of its own, so anything white in this cell is the cursor, drawn in
    // the foreground colour of attribute 0x0F.
    put_cell(video, 0, 2, 5, ' ', 0x0F);
    video.cursor[0] = {c.row, 5};
    video.cursor_start = c.start;
    video.cursor_end = c.end;
    const screenshot::Image image = screenshot::render_page(video, 0, fonts, {});
    for (int line = 0; line < 8; ++line) {
      const bool lit = c.first_line >= 0 && line >= c.first_line && line <= c.last_line;
      EXPECT_EQ(pixel(image, 5 * 8 + 3, 2 * 8 + line), lit ? white : black) << c.what << " line " << line;
    }
  }
}

// Reads a PNG as packed RGB through libpng's simplified interface, throwing its message on
// failure. The version field must be set before the first call, and the format before
// PNG_IMAGE_SIZE, which computes the buffer size from it.
screenshot::Image read_png(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) throw std::runtime_error(png.message);
  png.format = PNG_FORMAT_RGB;
  screenshot::Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
    throw std::runtime_error(png.message);
  return image;
}

TEST(WritePng, ReadsBackPixelForPixel) {
  testing_support::Sandbox sandbox({{'A', "a"}});
  screenshot::Image image;
  image.width = 5;
  image.height = 3;
  // 17 is odd, so the 45 values are all different modulo 256: swapped channels, rows or columns
  // would show up.
  for (int i = 0; i < 5 * 3 * 3; ++i) image.rgb.push_back(static_cast<uint8_t>(i * 17));
  const std::string path = (sandbox.root() / "out.png").string();
  screenshot::write_png(image, path);
  const screenshot::Image back = read_png(path);
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.rgb, image.rgb);
  EXPECT_THROW(screenshot::write_png(image, (sandbox.root() / "no/such/folder/out.png").string()),
               std::runtime_error);
}

// Whole runs of the command over a sandbox with a test font.
class ScreenshotCommand : public ::testing::Test {
 protected:
  // The folder on drive C is the one that the installer's dialog names. The font has a single
  // glyph, a solid O, so the other visible characters of a screen are reported missing.
  ScreenshotCommand() : sandbox_({{'A', "a"}, {'C', "c"}}) {
    write_file(sandbox_.drive('C') / "FLTSIM5/fs5.exe", "stand-in");
    write_file(sandbox_.drive('C') / "FLTSIM5/FS5.INI", "[fs5]\r\n");
    const Bytes font = psf2(8, 16, {{rows_of(16, 0xFF), U"O", U""}});
    write_file(font_path(), std::string(font.begin(), font.end()));
  }
  fs::path font_path() const { return sandbox_.root() / "test.psf"; }
  fs::path out(const std::string& name) const { return sandbox_.root() / name; }

  // Puts the common options in front of args, so the program name can stay last. The streams are
  // emptied first, so what a test finds in them comes from its latest run.
  int run(std::vector<std::string> args) {
    std::vector<std::string> all = {"--font",  font_path().string(),
                                    "--drive", "A=" + sandbox_.drive('A').string(),
                                    "--drive", "C=" + sandbox_.drive('C').string(),
                                    "--start", sandbox_.drive('A').string()};
    all.insert(all.end(), args.begin(), args.end());
    out_.str("");
    err_.str("");
    return screenshot::run(all, out_, err_);
  }

  testing_support::Sandbox sandbox_;
  std::ostringstream out_, err_;
};

TEST_F(ScreenshotCommand, WrongCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--shot", "0=x.png"},             // no program
      {"--shot", "0=x.png", "edit"},     // not one of ours
      {"install"},                       // no shot
      {"--shot", "x=f.png", "install"},  // not a count
      {"--shot", "3=", "install"},       // no file
      {"--shot", "3", "install"},        // no =
      {"--keys", "{Nope}", "--shot", "0=x.png", "install"},
      {"--scale", "0", "--shot", "0=x.png", "install"},
      {"--drive", "AB", "--shot", "0=x.png", "install"},
      {"--frobnicate", "--shot", "0=x.png", "install"},
      {"--shot"},  // no value
  };
  for (const auto& args : cases) {
    // Status 2 marks a command line that can't be used, as distinct from 1 for a shot that wasn't
    // reached.
    EXPECT_EQ(run(args), 2) << args[0] << " " << args.back();
    EXPECT_NE(err_.str().find("screenshot: "), std::string::npos);
  }
  std::ostringstream help, err;
  EXPECT_EQ(screenshot::run({"--help"}, help, err), 0);
  EXPECT_NE(help.str().find("--last-poll N=FILE"), std::string::npos);
}

// The number before = counts the keys taken so far: 0 is the dialog as it opens, 1 the screen
// after {Down}. The file name's ending picks a picture or plain text.
TEST_F(ScreenshotCommand, PicturesAndTextOfTheInstallersDialog) {
  ASSERT_EQ(run({"--keys", "{Down}", "--shot", "0=" + out("dialog.png").string(), "--shot",
                 "1=" + out("apd.txt").string(), "install"}),
            0)
      << err_.str();
  EXPECT_NE(out_.str().find("install ended with exit status"), std::string::npos) << out_.str();
  const std::string text = read_file(out("apd.txt"));
  EXPECT_NE(text.find("ORVALE INSTALLATION"), std::string::npos) << text;
  EXPECT_NE(text.find("C:\\FLTSIM5"), std::string::npos) << text;

  const screenshot::Image image = read_png(out("dialog.png").string());
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  // "ORVALE INSTALLATION" starts at screen row 4, column 30: its "O" is the
  // test font's one glyph, yellow on cyan.
  EXPECT_EQ(pixel(image, 30 * 8 + 4, 4 * 16 + 8), platform::ega_to_rgb(bios::kDefaultPalette[14]));
  // Every other character lacks a glyph, which the run reports.
  EXPECT_NE(err_.str().find("no font has a glyph for code"), std::string::npos);
  EXPECT_EQ(err_.str().find("code 79;"), std::string::npos);  // "O" has one
}

// The run still saves the shot that was reached, then names the other one and returns 1.
TEST_F(ScreenshotCommand, AShotThatIsNeverReachedFailsTheRun) {
  EXPECT_EQ(run({"--keys", "", "--shot", "0=" + out("first.txt").string(), "--shot",
                 "5=" + out("late.png").string(), "install"}),
            1);
  EXPECT_TRUE(fs::exists(out("first.txt")));
  EXPECT_FALSE(fs::exists(out("late.png")));
  EXPECT_NE(err_.str().find("late.png"), std::string::npos) << err_.str();
}

TEST_F(ScreenshotCommand, LastPollShowsTheProgressWindowBeforeTheNextDisk) {
  // A set of two disks: member 22 runs over from disk 1 to disk 2.
  std::vector<std::string> pack = {"pack", "--quiet", "--disk-size", "6000", sandbox_.drive('A').string()};
  std::string noise;
  uint32_t state = 12345;
  // The top byte of each generator step hardly compresses, so the 8000 bytes stay larger than one
  // 6000-byte disk and must run over.
  for (int i = 0; i < 8000; ++i) {
    state = state * 1103515245 + 12345;
    noise += static_cast<char>(state >> 24);
  }
  for (int i = 0; i <= 42; ++i) {
    if (i >= 1 && i <= 19) {
      pack.push_back("-");
      continue;
    }
    const fs::path file = sandbox_.root() / "members" / ("M" + std::to_string(i) + ".DAT");
    write_file(file, i == 22 ? noise : "member " + std::to_string(i));
    pack.push_back(file.string());
  }
  std::ostringstream ignored;
  ASSERT_EQ(westdisk_main(pack, ignored, ignored), 0) << ignored.str();
  // The key script below has a single disk change, so the set must be exactly two disks.
  ASSERT_TRUE(fs::exists(sandbox_.drive('A') / "west.02"));
  ASSERT_FALSE(fs::exists(sandbox_.drive('A') / "west.03"));

  // Three Enters accept the dialog, the fourth answers the prompt for disk 1, and the last one,
  // after the wait, the prompt for disk 2. Both outputs name key count 4: --last-poll keeps the
  // screen of the last keyboard poll, made while unpacking, and --shot the screen at the next wait
  // for a key.
  ASSERT_EQ(
      run({"--keys", "{Enter}{Enter}{Enter}{Enter}{Wait 100000}{Enter}", "--last-poll",
           "4=" + out("progress.txt").string(), "--shot", "4=" + out("prompt.txt").string(), "install"}),
      0)
      << err_.str();
  const std::string progress = read_file(out("progress.txt"));
  EXPECT_NE(progress.find("Installing disk 01"), std::string::npos) << progress;
  EXPECT_NE(progress.find("\u2588\u2588\u2588"), std::string::npos) << progress;  // the bar
  const std::string prompt = read_file(out("prompt.txt"));
  EXPECT_NE(prompt.find("Insert WEST disk 02"), std::string::npos) << prompt;
  // M22.DAT is the member split over both disks, so its being there shows that the installation
  // went on after the change.
  EXPECT_TRUE(fs::exists(sandbox_.drive('C') / "APD/M22.DAT"));
}

}  // namespace
