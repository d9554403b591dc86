/*
 * Turns a text page of a video state into an RGB picture and writes such pictures as PNG. The font
 * chain is first flattened into one table of 256 glyph bitmaps, so drawing a cell needs only its
 * character code as an index. Rendering paints back to front: cell background, glyph pixels, then
 * the cursor over the finished page. The PNG writer relies on the rows being packed without
 * padding, width times 3 bytes each.
 */
#include "tools/screenshot/screen_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/colors.h"
#include "platform/cp437.h"
#include "platform/terminal_screen.h"

namespace screenshot {
namespace {

// Nothing is clipped: the caller must keep the rectangle inside the image. A zero width or height
// paints nothing.
void fill(Image& image, int x0, int y0, int w, int h, platform::Rgb color) {
  for (int y = y0; y < y0 + h; ++y) {
    // In an image 640 wide, x0 = 8 and y = 2 start at byte (2 * 640 + 8) * 3 = 3864.
    uint8_t* p = image.rgb.data() + (static_cast<size_t>(y) * image.width + x0) * 3;
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = color.r;
      p[1] = color.g;
      p[2] = color.b;
    }
  }
}

}  // namespace

GlyphTable cp437_glyphs(const FontChain& fonts) {
  GlyphTable table;
  table.width = fonts.width();
  table.height = fonts.height();
  table.row_bytes = fonts.row_bytes();
  const size_t glyph_bytes = static_cast<size_t>(table.height) * table.row_bytes;
  // Blank codes rely on this zero fill, since the loop skips them, and the outline below only sets
  // bits.
  table.bits.assign(256 * glyph_bytes, 0);
  for (int code = 0; code < 256; ++code) {
    uint8_t* out = table.bits.data() + code * glyph_bytes;
    const char32_t ch = platform::cp437_to_unicode(static_cast<uint8_t>(code));
    if (ch == U' ' || ch == 0 || ch == 0xA0) continue;  // blank on the PC, whatever a font holds
    if (const uint8_t* glyph = fonts.glyph(ch)) {
      std::copy(glyph, glyph + glyph_bytes, out);
      continue;
    }
    table.missing.push_back(static_cast<uint8_t>(code));
    // An outline one pixel in from the cell's edges shows where a glyph is missing.
    auto set = [&](int x, int y) {
      // The leftmost pixel is the high bit of its byte, so x = 10 sets 0x20 in byte 1 of the row.
      out[y * table.row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    };
    for (int x = 1; x < table.width - 1; ++x) {
      set(x, 1);
      set(x, table.height - 2);
    }
    for (int y = 1; y < table.height - 1; ++y) {
      set(1, y);
      set(table.width - 2, y);
    }
  }
  return table;
}

Image render_page(const bios::VideoState& video, int page, const FontChain& fonts,
                  const RenderOptions& options, std::vector<uint8_t>* missing) {
  const GlyphTable glyphs = cp437_glyphs(fonts);
  const int scale = std::max(1, options.scale);
  const int cell_w = glyphs.width * scale;
  const int cell_h = glyphs.height * scale;
  Image image;
  image.width = bios::kColumns * cell_w;
  image.height = bios::kRows * cell_h;
  image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);

  // The mask wraps the page number, which works only while kPageCount is a power of two: with 8
  // pages, page 9 would show page 1.
  const int shown = page & (bios::kPageCount - 1);
  for (int row = 0; row < bios::kRows; ++row) {
    for (int col = 0; col < bios::kColumns; ++col) {
      const uint8_t* cell = video.buffer + bios::cell_offset(shown, row, col);
      const uint8_t attr = cell[1];
      // Bit 7 is blinking on the PC; pictures show the steady phase.
      const platform::Rgb fg = platform::ega_to_rgb(video.palette[attr & 0x0F]);
      // Attribute 0x1E takes its foreground from palette entry 14 and its background from entry 1;
      // 0x9E gives the same colours.
      const platform::Rgb bg = platform::ega_to_rgb(video.palette[(attr >> 4) & 0x07]);
      const int x0 = col * cell_w, y0 = row * cell_h;
      fill(image, x0, y0, cell_w, cell_h, bg);
      const uint8_t* glyph = glyphs.glyph(cell[0]);
      // Only codes that occur on this page are reported. A caller that passes the same vector for
      // several pictures gets each code once over all of them.
      if (missing &&
          std::find(glyphs.missing.begin(), glyphs.missing.end(), cell[0]) != glyphs.missing.end() &&
          std::find(missing->begin(), missing->end(), cell[0]) == missing->end())
        missing->push_back(cell[0]);
      for (int gy = 0; gy < glyphs.height; ++gy) {
        const uint8_t* bits = glyph + gy * glyphs.row_bytes;
        for (int gx = 0; gx < glyphs.width; ++gx)
          if (bits[gx / 8] & (0x80 >> (gx % 8)))
            fill(image, x0 + gx * scale, y0 + gy * scale, scale, scale, fg);
      }
    }
  }

  const std::optional<platform::CursorSpan> cursor = platform::cursor_span(video, shown, fonts.height());
  if (options.draw_cursor && cursor) {
    const uint8_t attr = video.buffer[bios::cell_offset(shown, cursor->row, cursor->col) + 1];
    // cursor_span counts in font rows, hence the scaling here. bottom is exclusive, and the solid
    // bar hides the part of the glyph under it.
    fill(image, cursor->col * cell_w, cursor->row * cell_h + cursor->top * scale, cell_w,
         (cursor->bottom - cursor->top) * scale, platform::ega_to_rgb(video.palette[attr & 0x0F]));
  }
  return image;
}

void write_png(const Image& image, const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error(path + ": cannot create");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error(path + ": out of memory");
  }
  // libpng reports errors by jumping back here, so the calls below have no result to test. The
  // file is opened before this point and still closes when the exception leaves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error(path + ": cannot write");
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, image.rgb.data() + static_cast<size_t>(y) * image.width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The deleter drops the result of fclose, so buffered bytes are pushed out here, where a full
  // disk can still be reported.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
    throw std::runtime_error(path + ": cannot write");
}

}  // namespace screenshot
