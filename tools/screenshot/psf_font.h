#pragma once
// Console fonts in the PSF formats (version 1 and 2, plain or gzip-packed)
// with their Unicode tables, as Debian's console-setup ships them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace screenshot {

class PsfFont {
 public:
  // Reads a font file; throws std::runtime_error naming the file and the
  // fault when it cannot be read or is no PSF font with a Unicode table.
  static PsfFont load(const std::string& path);
  // Parses the bytes of a font file (already unpacked).
  static PsfFont parse(const std::vector<uint8_t>& bytes, const std::string& name);

  int width() const { return width_; }
  int height() const { return height_; }
  // The glyph's rows, each row_bytes() long, leftmost pixel in the top bit;
  // nullptr when the font has no glyph for the character.
  const uint8_t* glyph(char32_t ch) const;
  int row_bytes() const { return (width_ + 7) / 8; }

 private:
  int width_ = 0;
  int height_ = 0;
  int glyph_bytes_ = 0;
  std::vector<uint8_t> glyphs_;
  std::map<char32_t, uint32_t> glyph_of_;  // single characters only
};

// A list of fonts of one cell size: a character comes from the first font
// that has it.
class FontChain {
 public:
  // Throws std::runtime_error when the list is empty or sizes differ.
  explicit FontChain(std::vector<PsfFont> fonts);
  int width() const { return fonts_.front().width(); }
  int height() const { return fonts_.front().height(); }
  int row_bytes() const { return fonts_.front().row_bytes(); }
  // Also tries the other Unicode forms of the few PC glyphs that fonts
  // name differently (the triangles of codes 16 and 17).
  const uint8_t* glyph(char32_t ch) const;

 private:
  std::vector<PsfFont> fonts_;
};

}  // namespace screenshot
