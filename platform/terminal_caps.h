#pragma once
// The description of the real terminal, from terminfo (ncurses).
#include <string>

#include "platform/terminal_screen.h"

namespace platform {

struct TerminalDescription {
  TerminalCaps caps;
  std::string enter;  // take the screen over: alternate screen, line drawing set
  std::string leave;  // give it back: attributes, cursor shape and visibility, main screen
  int columns = 80;   // the size terminfo gives, for when the terminal does not say
  int rows = 24;
  // False for a terminal that cannot place the cursor (TERM=dumb, a
  // printing terminal): the programs' screens cannot be shown on it.
  bool addresses_cursor = true;
};

// Loads the terminfo entry of $TERM for the terminal on fd. Colours and
// glyphs follow $COLORTERM, $NO_COLOR, the entry and the locale's character
// set. A terminal terminfo does not know gets the ANSI forms.
TerminalDescription describe_terminal(int fd);
// Releases what describe_terminal loaded.
void forget_terminal();

// True colour when COLORTERM says so (truecolor, 24bit) or the entry has RGB;
// else by the entry's colour count.
ColorMode choose_color_mode(const char* colorterm, int colors, bool rgb);

// UTF-8 glyphs in a UTF-8 locale; else the line drawing set where the
// terminal has one; else ASCII.
GlyphMode choose_glyph_mode(bool utf8_locale, bool has_line_drawing);
// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8. The
// process's own locale is left alone.
bool locale_is_utf8();

}  // namespace platform
