// Windows console key events to PC keys, as the console of Windows and the
// one of Wine report them (Wine's Esc carries no character).
#include "platform/console_keys.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using platform::ConsoleKeyEvent;
using platform::PcKey;
namespace console = platform::console;

// Turns a key into text, so that a failed comparison prints readable codes: Up gives "{00,48}",
// and an event without a key "(none)".
std::string describe(std::optional<PcKey> key) {
  if (!key) return "(none)";
  char text[16];
  std::snprintf(text, sizeof text, "{%02x,%02x}", key->ascii, key->scan);
  return text;
}

// By default the event is a key pressed with no modifier held, so the table names only what
// differs.
ConsoleKeyEvent event(uint16_t virtual_key, char16_t unicode, uint32_t control_state = 0, bool down = true) {
  ConsoleKeyEvent e;
  e.virtual_key = virtual_key;
  e.unicode = unicode;
  e.control_state = control_state;
  e.down = down;
  return e;
}

TEST(ConsoleKeys, EventsGiveThePcKeys) {
  constexpr uint32_t kAlt = console::kLeftAlt, kCtrl = console::kLeftCtrl, kShift = console::kShift;
  // An empty key means that the event must give no key at all.
  struct Case {
    const char* what;
    ConsoleKeyEvent event;
    std::optional<PcKey> key;
  };
  // A PcKey is the character and then the scan code. Keys without a character have 0 first, as Up
  // with {0, 0x48}; characters outside ASCII have 0 as their scan code, as e acute with {0x82, 0}.
  // Alt takes the character away: Alt-X is {0, 0x2D}, and the digits get codes of their own, 0x78
  // for Alt-1 where the plain key has 0x02. Right Alt together with Ctrl is how Windows reports
  // AltGr, so there the character stays: '@' typed on the Q key gives {'@', 0x03}, the scan code
  // of the 2 key, which bears @ on a US keyboard, not that of Q.
  const Case cases[] = {
      {"Up", event(console::kVkUp, 0), PcKey{0, 0x48}},
      {"Down", event(console::kVkDown, 0), PcKey{0, 0x50}},
      {"Left", event(console::kVkLeft, 0), PcKey{0, 0x4B}},
      {"Right", event(console::kVkRight, 0), PcKey{0, 0x4D}},
      {"Home", event(console::kVkHome, 0), PcKey{0, 0x47}},
      {"End", event(console::kVkEnd, 0), PcKey{0, 0x4F}},
      {"PgUp", event(console::kVkPrior, 0), PcKey{0, 0x49}},
      {"PgDn", event(console::kVkNext, 0), PcKey{0, 0x51}},
      {"Ins", event(console::kVkInsert, 0), PcKey{0, 0x52}},
      {"Del", event(console::kVkDelete, 0), PcKey{0, 0x53}},
      {"F1", event(console::kVkF1, 0), PcKey{0, 0x3B}},
      {"F10", event(console::kVkF10, 0), PcKey{0, 0x44}},
      {"F11 has no code", event(0x7A, 0), std::nullopt},
      {"Esc (Windows)", event(console::kVkEscape, 27), PcKey{27, 0x01}},
      {"Esc (Wine)", event(console::kVkEscape, 0), PcKey{27, 0x01}},
      {"Enter", event(console::kVkReturn, 13), PcKey{13, 0x1C}},
      {"Backspace", event(console::kVkBack, 8), PcKey{8, 0x0E}},
      {"Tab", event(console::kVkTab, 9), PcKey{9, 0x0F}},
      {"Shift-Tab", event(console::kVkTab, 9, kShift), PcKey{0, 0x0F}},
      {"a", event('A', 'a'), PcKey{'a', 0x1E}},
      {"Shift-A", event('A', 'A', kShift), PcKey{'A', 0x1E}},
      {"space", event(' ', ' '), PcKey{' ', 0x39}},
      {"digit", event('7', '7'), PcKey{'7', 0x08}},
      {"Ctrl-C", event('C', 3, kCtrl), PcKey{3, 0x2E}},
      {"Alt-X", event('X', 'x', kAlt), PcKey{0, 0x2D}},
      {"Alt-X without a character", event('X', 0, console::kRightAlt), PcKey{0, 0x2D}},
      {"Alt-1", event('1', '1', kAlt), PcKey{0, 0x78}},
      {"Alt-=", event(0xBB, '=', kAlt), PcKey{0, 0x83}},
      {"Alt-Enter is Enter", event(console::kVkReturn, 13, kAlt), PcKey{13, 0x1C}},
      {"Alt-Up is Up", event(console::kVkUp, 0, kAlt), PcKey{0, 0x48}},
      {"Alt with a non-ASCII character", event(0xDE, u'\u00e9', kAlt), std::nullopt},
      {"AltGr types its character", event('Q', '@', console::kRightAlt | kCtrl), PcKey{'@', 0x03}},
      {"e acute in CP437", event(0xDE, u'\u00e9'), PcKey{0x82, 0}},
      {"pound sign in CP437", event('3', u'\u00a3', kShift), PcKey{0x9C, 0}},
      {"euro sign has no code", event('E', u'\u20ac'), std::nullopt},
      {"half of a surrogate pair", event(0, u'\xd83d'), std::nullopt},
      {"a key released", event('A', 'a', 0, false), std::nullopt},
      {"Shift alone", event(console::kVkShift, 0, kShift), std::nullopt},
      {"Alt alone", event(console::kVkMenu, 0, kAlt), std::nullopt},
      {"Ctrl alone", event(console::kVkControl, 0, kCtrl), std::nullopt},
  };
  // Both keys are compared as text, and the case's name is added to a failure because all cases
  // share this line.
  for (const Case& c : cases) EXPECT_EQ(describe(platform::pc_key_for(c.event)), describe(c.key)) << c.what;
}

}  // namespace
