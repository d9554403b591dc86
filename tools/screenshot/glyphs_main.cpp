// cp437-glyphs: the CP437 glyphs of console fonts as one raw table, the
// font of the web pages (web/orvale.js). Usage: cp437-glyphs FILE [FONT]...
// FILE gets 256 glyphs in code order, each its rows of one byte (fonts 8
// pixels wide), leftmost pixel in the top bit; the fonts are the
// screenshot tool's default unless given.
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "platform/output_file.h"
#include "tools/screenshot/psf_font.h"
#include "tools/screenshot/screen_image.h"
#include "tools/screenshot/screenshot_command.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "Usage: cp437-glyphs FILE [FONT]...\n";
    return 2;
  }
  try {
    std::vector<std::string> files(argv + 2, argv + argc);
    if (files.empty()) files = screenshot::kDefaultFonts;
    std::vector<screenshot::PsfFont> fonts;
    for (const std::string& file : files) fonts.push_back(screenshot::PsfFont::load(file));
    const screenshot::GlyphTable table = screenshot::cp437_glyphs(screenshot::FontChain(std::move(fonts)));
    if (table.width != 8)
      throw std::runtime_error("the fonts are " + std::to_string(table.width) + " pixels wide, not 8");
    for (uint8_t code : table.missing)
      std::cerr << "cp437-glyphs: no font has a glyph for code " << static_cast<int>(code)
                << "; drawn as a box\n";
    // Put in place whole, so that a failed run leaves the previous table.
    std::string folder = std::filesystem::path(argv[1]).parent_path().string();
    if (folder.empty()) folder = ".";
    platform::OutputFile out(folder);
    if (!out.write(table.bits.data(), table.bits.size()))
      throw std::runtime_error(std::string(argv[1]) + ": cannot write");
    out.commit(argv[1]);
  } catch (const std::runtime_error& e) {
    std::cerr << "cp437-glyphs: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
