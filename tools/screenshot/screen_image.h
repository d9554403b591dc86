#pragma once
// A text page as a picture: each cell's CP437 glyph from a console font in
// the colours its attribute selects through the palette registers.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"
#include "tools/screenshot/psf_font.h"

namespace screenshot {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

struct RenderOptions {
  int scale = 1;            // pixels a font pixel, both ways
  bool draw_cursor = true;  // the page's cursor, as its shape gives it
};

// The glyph of every CP437 code, taken from the fonts once: the pictures
// and the web page's font. Codes whose glyph no font has get a box outline
// and are listed in `missing`.
struct GlyphTable {
  int width = 0, height = 0, row_bytes = 0;
  std::vector<uint8_t> bits;  // 256 glyphs of height rows, in code order
  std::vector<uint8_t> missing;
  const uint8_t* glyph(uint8_t code) const {
    return bits.data() + static_cast<size_t>(code) * height * row_bytes;
  }
};
GlyphTable cp437_glyphs(const FontChain& fonts);

// Renders page `page` of the adapter. Codes whose glyph no font has are
// drawn as a box outline and added to `missing` (once each) if given.
Image render_page(const bios::VideoState& video, int page, const FontChain& fonts,
                  const RenderOptions& options, std::vector<uint8_t>* missing = nullptr);

// Writes an 8-bit RGB PNG; throws std::runtime_error when it cannot.
void write_png(const Image& image, const std::string& path);

}  // namespace screenshot
