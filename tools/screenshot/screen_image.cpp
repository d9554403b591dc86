#include "tools/screenshot/screen_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/colors.h"
#include "platform/cp437.h"

namespace screenshot {
namespace {

constexpr int kShapeLines = 8;         // cursor shapes are given in 8-line cells
constexpr uint8_t kCursorOff = 0x20;   // bit 5 of the start line

void fill(Image& image, int x0, int y0, int w, int h, platform::Rgb color) {
  for (int y = y0; y < y0 + h; ++y) {
    uint8_t* p = image.rgb.data() + (static_cast<size_t>(y) * image.width + x0) * 3;
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = color.r;
      p[1] = color.g;
      p[2] = color.b;
    }
  }
}

}  // namespace

Image render_page(const bios::VideoState& video, int page, const FontChain& fonts,
                  const RenderOptions& options, std::vector<uint8_t>* missing) {
  const int scale = std::max(1, options.scale);
  const int cell_w = fonts.width() * scale;
  const int cell_h = fonts.height() * scale;
  Image image;
  image.width = bios::kColumns * cell_w;
  image.height = bios::kRows * cell_h;
  image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);

  const int shown = page & (bios::kPageCount - 1);
  for (int row = 0; row < bios::kRows; ++row) {
    for (int col = 0; col < bios::kColumns; ++col) {
      const uint8_t* cell = video.buffer + bios::cell_offset(shown, row, col);
      const uint8_t code = cell[0];
      const uint8_t attr = cell[1];
      // Bit 7 is blinking on the PC; pictures show the steady phase.
      const platform::Rgb fg = platform::ega_to_rgb(video.palette[attr & 0x0F]);
      const platform::Rgb bg = platform::ega_to_rgb(video.palette[(attr >> 4) & 0x07]);
      const int x0 = col * cell_w, y0 = row * cell_h;
      fill(image, x0, y0, cell_w, cell_h, bg);

      const char32_t ch = platform::cp437_to_unicode(code);
      const bool blank = ch == U' ' || ch == 0 || ch == 0xA0;
      const uint8_t* glyph = blank ? nullptr : fonts.glyph(ch);
      if (!blank && !glyph) {
        if (missing && std::find(missing->begin(), missing->end(), code) == missing->end())
          missing->push_back(code);
        // An outline shows where a glyph is missing.
        fill(image, x0 + scale, y0 + scale, cell_w - 2 * scale, scale, fg);
        fill(image, x0 + scale, y0 + cell_h - 2 * scale, cell_w - 2 * scale, scale, fg);
        fill(image, x0 + scale, y0 + scale, scale, cell_h - 2 * scale, fg);
        fill(image, x0 + cell_w - 2 * scale, y0 + scale, scale, cell_h - 2 * scale, fg);
        continue;
      }
      if (!glyph) continue;
      for (int gy = 0; gy < fonts.height(); ++gy) {
        const uint8_t* bits = glyph + gy * fonts.row_bytes();
        for (int gx = 0; gx < fonts.width(); ++gx)
          if (bits[gx / 8] & (0x80 >> (gx % 8)))
            fill(image, x0 + gx * scale, y0 + gy * scale, scale, scale, fg);
      }
    }
  }

  const bios::CursorPosition cursor = video.cursor[shown];
  const int start = video.cursor_start & 0x1F;
  const int end = std::min<int>(video.cursor_end & 0x1F, kShapeLines - 1);
  if (options.draw_cursor && cursor.row < bios::kRows && cursor.col < bios::kColumns &&
      !(video.cursor_start & kCursorOff) && start <= end) {
    const uint8_t attr = video.buffer[bios::cell_offset(shown, cursor.row, cursor.col) + 1];
    const int top = start * fonts.height() / kShapeLines;
    const int bottom = (end + 1) * fonts.height() / kShapeLines;
    fill(image, cursor.col * cell_w, cursor.row * cell_h + top * scale, cell_w,
         (bottom - top) * scale, platform::ega_to_rgb(video.palette[attr & 0x0F]));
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
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
    throw std::runtime_error(path + ": cannot write");
}

}  // namespace screenshot
