#pragma once
// A small model of an ANSI terminal for tests: it takes the bytes the
// renderer sends (or what `tmux capture-pane -p -e` gives back) and keeps the
// resulting cells, so tests check what a terminal would show.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct TermColor {
  enum class Kind { kDefault, kIndex, kRgb };
  Kind kind = Kind::kDefault;
  uint32_t value = 0;  // an index, or 0xRRGGBB
  bool operator==(const TermColor&) const = default;
  static TermColor index(uint32_t i) { return {Kind::kIndex, i}; }
  static TermColor rgb(uint32_t v) { return {Kind::kRgb, v}; }
};
std::string describe(const TermColor& color);

struct TermCell {
  std::string glyph = " ";    // UTF-8, or the byte sent in line drawing mode
  bool line_drawing = false;  // written while the line drawing set was active
  TermColor fg, bg;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
};

class TerminalEmulator {
 public:
  TerminalEmulator(int columns, int rows);

  void feed(std::string_view bytes);

  const TermCell& cell(int row, int col) const { return cells_[row * columns_ + col]; }
  std::string row_text(int row) const;  // the glyphs of a row, trailing blanks dropped

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = true;
  int cursor_style = 0;  // the last DECSCUSR
  int clears = 0;        // erase-whole-screen requests seen
  int cells_written = 0;

 private:
  void put(const std::string& glyph);
  void csi(std::string_view params, char intermediate, char final_byte);
  void sgr(std::string_view params);
  void clear_cells(int from, int to);  // cell indexes [from, to)

  int columns_, rows_;
  std::vector<TermCell> cells_;
  TermCell pen_;
  bool wrap_pending_ = false;
  // G1 is the line drawing set unless told otherwise, as tmux and screen set it up.
  bool g0_line_drawing_ = false, g1_line_drawing_ = true, shifted_out_ = false;
  std::string pending_;  // an unfinished escape sequence or UTF-8 character
};

// The cells of a `capture-pane -p -e` capture: one line per row.
TerminalEmulator emulate_capture(const std::string& capture, int columns, int rows);

}  // namespace testing_support
