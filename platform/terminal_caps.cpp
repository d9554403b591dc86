/*
 * Builds the description of the terminal that the renderer draws with, from the terminfo entry,
 * the environment and the locale. describe_terminal loads the entry, copies its strings out
 * through capability and wraps those that take parameters in closures; forget_terminal frees the
 * entry again. The flag loaded ties the two together, because ncurses keeps the entry in a
 * process-wide variable that the lookups read.
 */
#include "platform/terminal_caps.h"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <term.h>
// term.h names every capability as a macro; these clash with our own names.
#undef clear_screen
#undef columns
#undef lines

#include <cstdlib>
#include <cstring>

#include "platform/colors.h"

namespace platform {

namespace {

bool loaded = false;

// A string capability, or "" when the entry lacks it.
std::string capability(const char* name) {
  // Null means the entry lacks the string and -1 that the name is not a string capability; callers
  // need only test for empty.
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  // Padding ("$<2>") is for real serial lines; drop it.
  std::string text;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        // The loop's ++p then steps past the '>'. A "$<" that is not closed stays in the text.
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

// The result is copied at once because tiparm reuses its buffer. With xterm's cup, row 4 and
// column 9 give "\x1b[5;10H": the format itself adds the 1.
std::string with_parameters(const std::string& format, int a, int b = 0) {
  char* text = tiparm(format.c_str(), a, b);
  return text ? text : "";
}

bool has_rgb() {
  // RGB is an extended capability: a flag, a number or a string.
  if (tigetflag("RGB") > 0) return true;
  if (tigetnum("RGB") > 0) return true;
  return !capability("RGB").empty();
}

}  // namespace

// The first match wins, so COLORTERM or RGB outranks a low count. An absent count is negative and
// ends as monochrome; 88 colours give k16.
ColorMode choose_color_mode(const char* colorterm, int colors, bool rgb) {
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColorMode::kTrueColor;
  if (rgb || colors >= (1 << 24)) return ColorMode::kTrueColor;
  if (colors >= 256) return ColorMode::k256;
  if (colors >= 16) return ColorMode::k16;
  if (colors >= 8) return ColorMode::k8;
  return ColorMode::kMonochrome;
}

GlyphMode choose_glyph_mode(bool utf8_locale, bool has_line_drawing) {
  if (utf8_locale) return GlyphMode::kUtf8;
  return has_line_drawing ? GlyphMode::kLineDrawing : GlyphMode::kAscii;
}

bool locale_is_utf8() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;
  // The name belongs to the locale object, so it must be compared before freelocale.
  const char* codeset = nl_langinfo_l(CODESET, user);
  bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  freelocale(user);
  return utf8;
}

TerminalDescription describe_terminal(int fd) {
  TerminalDescription d;
  const bool utf8 = locale_is_utf8();
  const char* colorterm = std::getenv("COLORTERM");
  const bool monochrome = no_color_requested(std::getenv("NO_COLOR"));
  const char* term = std::getenv("TERM");
  int error = 0;
  // Passing &error makes setupterm return on failure; with a null pointer it would print a message
  // and exit the process.
  if (!loaded && setupterm(nullptr, fd, &error) == OK) loaded = true;
  // An entry without cup is refused, but a failed load is not: unless TERM is "dumb" it goes on to
  // the ANSI forms below.
  if ((loaded && capability("cup").empty()) || (term && std::strcmp(term, "dumb") == 0)) {
    d.addresses_cursor = false;
    return d;
  }
  if (!loaded) {
    // Unknown to terminfo: nearly every terminal today speaks ANSI.
    ColorMode colors = monochrome ? ColorMode::kMonochrome : choose_color_mode(colorterm, 8, false);
    d.caps = ansi_caps(colors, choose_glyph_mode(utf8, true));
    d.enter = "\x1b[?1049h";
    d.leave = "\x1b[0m\x1b(B\x1b[0 q\x1b[?25h\x1b[?1049l";
    return d;
  }

  TerminalCaps& caps = d.caps;
  const std::string cup = capability("cup");
  // The closures capture their strings by value because they outlive this call.
  caps.move_to = [cup](int row, int col) { return with_parameters(cup, row, col); };
  const std::string setaf = capability("setaf");
  const std::string setab = capability("setab");
  const TerminalCaps ansi = ansi_caps(ColorMode::k256, GlyphMode::kAscii);
  caps.foreground =
      setaf.empty() ? ansi.foreground : [setaf](int index) { return with_parameters(setaf, index); };
  caps.background =
      setab.empty() ? ansi.background : [setab](int index) { return with_parameters(setab, index); };
  caps.colors = choose_color_mode(colorterm, tigetnum("colors"), has_rgb());
  // Without setaf, a count of 256 still ends as monochrome, while COLORTERM=truecolor keeps true
  // colour. NO_COLOR is applied last and overrides both.
  if (setaf.empty() && caps.colors != ColorMode::kTrueColor) caps.colors = ColorMode::kMonochrome;
  if (monochrome) caps.colors = ColorMode::kMonochrome;

  caps.reset_attributes = capability("sgr0");
  caps.bold = capability("bold");
  caps.reverse = capability("rev");
  caps.underline = capability("smul");
  caps.clear_screen = capability("clear");
  // No clear string: go to the top left and erase to the end of the screen.
  if (caps.clear_screen.empty()) caps.clear_screen = with_parameters(cup, 0, 0) + capability("ed");
  caps.hide_cursor = capability("civis");
  caps.show_cursor = capability("cnorm");

  // The cursor shape: DECSCUSR as the entry gives it (Ss), else the
  // "very visible" cursor for a block, which is one on the Linux console.
  const std::string ss = capability("Ss");
  const std::string cvvis = capability("cvvis");
  const std::string cnorm = caps.show_cursor;
  if (!ss.empty()) {
    caps.cursor_style = [ss](int style) { return with_parameters(ss, style); };
  } else if (!cvvis.empty()) {
    caps.cursor_style = [cvvis, cnorm](int style) { return style == 1 ? cvvis : cnorm; };
  }

  caps.line_drawing_on = capability("smacs");
  caps.line_drawing_off = capability("rmacs");
  const std::string acsc = capability("acsc");
  // acsc is a list of pairs, the VT100 character and then the terminal's own; an odd last
  // character is ignored. The cast keeps a char above 127 from becoming a negative index.
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    auto vt100 = static_cast<uint8_t>(acsc[i]);
    if (vt100 < 128) caps.acs_map[vt100] = acsc[i + 1];
  }
  const bool line_drawing = !caps.line_drawing_on.empty() && !acsc.empty();
  caps.glyphs = choose_glyph_mode(utf8, line_drawing);
  // With am but not xenl, writing the bottom right cell wraps at once and scrolls the screen; xenl
  // holds the wrap back.
  caps.last_cell_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;

  d.enter = capability("smcup") + capability("enacs");
  std::string reset_shape = capability("Se");
  // Style 0 asks for the terminal's default shape when there is no Se.
  if (reset_shape.empty() && !ss.empty()) reset_shape = with_parameters(ss, 0);
  d.leave = caps.reset_attributes + caps.line_drawing_off + reset_shape +
            (caps.show_cursor.empty() ? capability("cvvis") : caps.show_cursor) + capability("rmcup");
  // An absent number is negative and leaves the 80 x 24 default.
  if (int count = tigetnum("cols"); count > 0) d.columns = count;
  if (int count = tigetnum("lines"); count > 0) d.rows = count;
  return d;
}

void forget_terminal() {
  if (!loaded) return;
  del_curterm(cur_term);
  // Lets a later describe_terminal load the entry afresh, and makes a second call here do nothing.
  loaded = false;
}

}  // namespace platform
