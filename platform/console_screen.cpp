/*
 * Works out what to draw on a console, as cells, a cursor and a message, from the video state and
 * the window's size, without calling the console. Colours go from a palette register through RGB
 * to the nearest ANSI colour and then into the console's bit order. console_page gathers the
 * results of console_attribute in a table before it fills the cells.
 */
#include "platform/console_screen.h"

#include <algorithm>

#include "platform/colors.h"
#include "platform/cp437.h"
#include "platform/terminal_screen.h"

namespace platform {

namespace {

// The ANSI order (1 red, 4 blue) to the console's (1 blue, 4 red).
uint16_t console_index(int ansi) {
  // Swaps bits 0 and 2 and keeps bits 1 and 3: ANSI 3 (0b0011) becomes 6 (0b0110).
  return static_cast<uint16_t>((ansi & 0b1010) | ((ansi & 1) << 2) | ((ansi & 4) >> 2));
}

}  // namespace

uint16_t console_color(const bios::VideoState& state, int palette_register) {
  return console_index(nearest_ansi16(ega_to_rgb(state.palette[palette_register & 0x0F] & 0x3F)));
}

uint16_t console_attribute(const bios::VideoState& state, uint8_t attr, bool monochrome) {
  if (monochrome) {
    const MonochromeLook look = monochrome_look(foreground_rgb(state, attr), background_rgb(state, attr));
    uint16_t plain = look.reverse ? (look.bold ? 0xF0 : 0x70) : (look.bold ? 0x0F : 0x07);
    return look.underline ? static_cast<uint16_t>(plain | kConsoleUnderline) : plain;
  }
  return static_cast<uint16_t>(console_color(state, attr & 0x0F) |
                               (console_color(state, (attr >> 4) & 0x07) << 4));
}

ConsolePage console_page(const bios::VideoState& state, bool monochrome) {
  std::array<uint16_t, 128> attributes;
  // The colour search runs once for each of the 128 attributes rather than for each cell.
  for (int attr = 0; attr < 128; ++attr)
    attributes[attr] = console_attribute(state, static_cast<uint8_t>(attr), monochrome);
  // The remainder keeps the page number inside the buffer.
  const uint8_t* page = state.buffer + bios::cell_offset(state.active_page % bios::kPageCount, 0, 0);
  ConsolePage cells;
  for (size_t i = 0; i < cells.size(); ++i) {
    // Every CP437 glyph lies in the Basic Multilingual Plane: one UTF-16 unit.
    cells[i].glyph = static_cast<char16_t>(cp437_to_unicode(page[i * 2]));
    cells[i].attributes = attributes[page[i * 2 + 1] & 0x7F];
  }
  return cells;
}

ConsoleCursor console_cursor(const bios::VideoState& state) {
  ConsoleCursor cursor;
  const CursorLook look = cursor_look(state);
  if (look == CursorLook::kHidden) return cursor;
  const bios::CursorPosition pos = state.cursor[state.active_page % bios::kPageCount];
  cursor.visible = true;
  cursor.row = pos.row;
  cursor.col = pos.col;
  cursor.size = look == CursorLook::kBlock ? 100 : 25;
  return cursor;
}

std::vector<std::u16string> too_small_lines(int columns, int rows) {
  const std::string message = too_small_message(columns, rows);
  // At least 1, or the loop would never advance. With 10 columns, 25 characters make lines of 10,
  // 10 and 5; what exceeds the rows is cut.
  const size_t width = static_cast<size_t>(std::max(columns, 1));
  std::vector<std::u16string> lines;
  for (size_t at = 0; at < message.size() && lines.size() < static_cast<size_t>(std::max(rows, 1));
       at += width)
    lines.emplace_back(message.begin() + static_cast<std::ptrdiff_t>(at),
                       message.begin() + static_cast<std::ptrdiff_t>(std::min(message.size(), at + width)));
  return lines;
}

}  // namespace platform
