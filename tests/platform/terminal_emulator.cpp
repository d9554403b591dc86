/*
 * Models a terminal screen in memory, so that tests can look at what a byte stream would show.
 * feed() sorts bytes into printable glyphs, which put() stores in the grid, and escape sequences,
 * which csi() and sgr() turn into cursor moves, erasures and pen changes. The pen holds the
 * current attributes and is copied into each cell written. Unfinished sequences stay in pending_
 * between calls, so a stream may be split at any byte. emulate_capture() runs a whole captured
 * screen through a fresh terminal.
 */
#include "tests/platform/terminal_emulator.h"

#include <algorithm>
#include <cstdio>

namespace testing_support {

namespace {

std::vector<std::string> split_parameters(std::string_view params) {
  // Starting with one empty entry means the result is never empty, so callers may read p[0]
  // unchecked. "1;;3" gives "1", "" and "3".
  std::vector<std::string> out(1);
  for (char c : params) {
    if (c == ';' || c == ':')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// An empty parameter takes the fallback. Other text must begin with a number, since std::stoi
// throws if it does not.
int number(const std::string& text, int fallback = 0) {
  if (text.empty()) return fallback;
  return std::stoi(text);
}

}  // namespace

std::string describe(const TermColor& color) {
  char text[32];
  switch (color.kind) {
    case TermColor::Kind::kDefault: return "default";
    case TermColor::Kind::kIndex: std::snprintf(text, sizeof text, "index %u", color.value); break;
    case TermColor::Kind::kRgb: std::snprintf(text, sizeof text, "#%06X", color.value); break;
  }
  return text;
}

TerminalEmulator::TerminalEmulator(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)) {}

std::string TerminalEmulator::row_text(int row) const {
  // One entry per cell, because a glyph can be several UTF-8 bytes. Trailing blanks are then
  // dropped by cell, while blanks between words stay.
  std::vector<std::string> glyphs;
  for (int col = 0; col < columns_; ++col) glyphs.push_back(cell(row, col).glyph);
  while (!glyphs.empty() && glyphs.back() == " ") glyphs.pop_back();
  std::string text;
  for (auto& g : glyphs) text += g;
  return text;
}

// Clears the half-open range from..to, cut to the grid. Blanks keep the pen's background but none
// of its other attributes.
void TerminalEmulator::clear_cells(int from, int to) {
  TermCell blank;
  blank.bg = pen_.bg;
  for (int i = std::max(from, 0); i < std::min(to, columns_ * rows_); ++i) cells_[i] = blank;
}

void TerminalEmulator::put(const std::string& glyph) {
  // Filling the last column leaves the cursor there and only marks a wrap. With 80 columns, the
  // 80th glyph keeps cursor_col at 79 and the 81st starts the next row, so a full line does not
  // move down by itself.
  if (wrap_pending_) {
    wrap_pending_ = false;
    cursor_col = 0;
    if (cursor_row < rows_ - 1) ++cursor_row;  // no scrolling in this model
  }
  TermCell& c = cells_[cursor_row * columns_ + cursor_col];
  // Copies the whole pen, so the glyph and line-drawing flag must be set after it.
  c = pen_;
  c.glyph = glyph;
  c.line_drawing = shifted_out_ ? g1_line_drawing_ : g0_line_drawing_;
  ++cells_written;
  if (cursor_col == columns_ - 1)
    wrap_pending_ = true;
  else
    ++cursor_col;
}

void TerminalEmulator::sgr(std::string_view params) {
  // Codes apply from left to right, so a later one overrides an earlier one. No parameters at all
  // give one empty entry, which reads as 0 and resets the pen.
  std::vector<std::string> p = split_parameters(params);
  for (size_t i = 0; i < p.size(); ++i) {
    int n = number(p[i]);
    // Reads the operands after 38 or 48 and moves i onto the last of them, so the loop does not
    // take them for codes of their own. For "38;5;196" i goes from 0 to 2.
    auto extended = [&](TermColor& target) {
      int form = i + 1 < p.size() ? number(p[i + 1]) : 0;
      if (form == 5 && i + 2 < p.size()) {
        target = TermColor::index(static_cast<uint32_t>(number(p[i + 2])));
        i += 2;
      } else if (form == 2) {
        // "38;2;r;g;b", or "38:2::r:g:b" with an empty colour space
        size_t first = i + 2;
        // "38:2::1:2:3" splits into six entries, so four remain from index 2 and first moves to 3,
        // the red value. The subtraction cannot wrap: form 2 was read from p[i + 1], so first is
        // at most p.size().
        if (p.size() - first >= 4 && params.find(':') != std::string_view::npos) ++first;
        if (first + 2 < p.size()) {
          target = TermColor::rgb(static_cast<uint32_t>((number(p[first]) << 16) |
                                                        (number(p[first + 1]) << 8) | number(p[first + 2])));
        }
        // In "38;2;1;2;3;1" this leaves i at 4, and the next round reads the final 1 as bold. A
        // colour cut short leaves the target unchanged and ends the loop.
        i = first + 2;
      }
    };
    if (n == 0) {
      pen_ = TermCell{};
    } else if (n == 1) {
      pen_.bold = true;
    } else if (n == 22) {
      pen_.bold = false;
    } else if (n == 7) {
      pen_.reverse = true;
    } else if (n == 27) {
      pen_.reverse = false;
    } else if (n == 4) {
      pen_.underline = true;
    } else if (n == 24) {
      pen_.underline = false;
    } else if (n >= 30 && n <= 37) {
      pen_.fg = TermColor::index(static_cast<uint32_t>(n - 30));
    } else if (n >= 90 && n <= 97) {
      pen_.fg = TermColor::index(static_cast<uint32_t>(n - 90 + 8));
    } else if (n >= 40 && n <= 47) {
      pen_.bg = TermColor::index(static_cast<uint32_t>(n - 40));
    } else if (n >= 100 && n <= 107) {
      pen_.bg = TermColor::index(static_cast<uint32_t>(n - 100 + 8));
    } else if (n == 39) {
      pen_.fg = TermColor{};
    } else if (n == 49) {
      pen_.bg = TermColor{};
    } else if (n == 38) {
      extended(pen_.fg);
    } else if (n == 48) {
      extended(pen_.bg);
    }
  }
}

void TerminalEmulator::csi(std::string_view params, char intermediate, char final_byte) {
  const bool is_private = !params.empty() && params[0] == '?';
  if (is_private) params.remove_prefix(1);
  std::vector<std::string> p = split_parameters(params);
  if (intermediate == ' ' && final_byte == 'q') {
    cursor_style = number(p[0]);
    return;
  }
  // The final byte means something else after an intermediate, so such sequences must not reach
  // the switch.
  if (intermediate) return;
  switch (final_byte) {
    case 'H':
    case 'f':
      // Positions arrive counted from 1 and are stored from 0, with missing ones read as 1: "5;10"
      // becomes row 4, column 9. Values beyond the grid are clamped, which keeps put() inside
      // cells_.
      cursor_row = std::clamp(number(p[0], 1) - 1, 0, rows_ - 1);
      cursor_col = std::clamp(number(p.size() > 1 ? p[1] : "", 1) - 1, 0, columns_ - 1);
      wrap_pending_ = false;
      break;
    case 'J':
      if (number(p[0]) == 2) {
        clear_cells(0, columns_ * rows_);
        ++clears;
      } else if (number(p[0]) == 0) {
        clear_cells(cursor_row * columns_ + cursor_col, columns_ * rows_);
      }
      break;
    case 'K': clear_cells(cursor_row * columns_ + cursor_col, (cursor_row + 1) * columns_); break;
    case 'm': sgr(params); break;
    case 'h':
    case 'l':
      if (is_private && number(p[0]) == 25) cursor_visible = final_byte == 'h';
      break;
    default: break;
  }
}

void TerminalEmulator::feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (!pending_.empty() && pending_[0] == '\x1b') {
      pending_ += ch;
      if (pending_.size() == 2) {
        // The '[' must be skipped here, as it lies within the final-byte range tested below and
        // would end the sequence at once.
        if (ch == '[' || ch == '(' || ch == ')') continue;
        pending_.clear();  // ESC 7, ESC 8, ESC =, ...
        continue;
      }
      if (pending_[1] == '(' || pending_[1] == ')') {
        (pending_[1] == '(' ? g0_line_drawing_ : g1_line_drawing_) = ch == '0';
        pending_.clear();
        continue;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        std::string_view body(pending_);
        // Drops the leading ESC and '[' and the final byte: six bytes of ESC "[1;5H" leave "1;5".
        body = body.substr(2, body.size() - 3);
        char intermediate = 0;
        // Intermediates follow the parameters, so they are taken off the back: "2 " becomes "2"
        // with a space as intermediate.
        while (!body.empty() && body.back() >= 0x20 && body.back() <= 0x2F) {
          intermediate = body.back();
          body.remove_suffix(1);
        }
        csi(body, intermediate, ch);
        pending_.clear();
      }
      continue;
    }
    if (!pending_.empty()) {  // UTF-8 continuation
      pending_ += ch;
      const auto lead = static_cast<unsigned char>(pending_[0]);
      // The lead byte tells the length of the glyph, which is put as one cell once complete: 0xE2
      // waits for three bytes.
      size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (pending_.size() == length) {
        put(pending_);
        pending_.clear();
      }
      continue;
    }
    if (byte == 0x1B || byte >= 0xC0) {
      pending_ = std::string(1, ch);
    } else if (byte == '\r') {
      cursor_col = 0;
      wrap_pending_ = false;
    } else if (byte == '\n') {
      // Moves down without returning to column 0; that takes a carriage return.
      if (cursor_row < rows_ - 1) ++cursor_row;
      wrap_pending_ = false;
    } else if (byte == 0x0E) {
      shifted_out_ = true;
    } else if (byte == 0x0F) {
      shifted_out_ = false;
    } else if (byte >= 0x20) {
      put(std::string(1, ch));
    }
  }
}

TerminalEmulator emulate_capture(const std::string& capture, int columns, int rows) {
  // Attributes carry over from one line to the next, as tmux writes them.
  TerminalEmulator terminal(columns, rows);
  std::string converted;
  for (char c : capture) {
    // Without the added return, "cd" in "ab\ncd" would start at column 2. The return also cancels
    // a pending wrap, so a full-width line is followed by the very next row.
    if (c == '\n') converted += '\r';
    converted += c;
  }
  terminal.feed(converted);
  return terminal;
}

}  // namespace testing_support
