#pragma once
// Windows console key events to PC keystrokes.
//
// The Windows console reports each key as an event with a virtual-key code,
// the character it types (UTF-16) and the state of the modifier keys. The
// mapping is plain data in and keys out, so it is built and tested on every
// host; only the console front-end reads the events themselves.
#include <cstdint>
#include <optional>

#include "platform/frontend.h"

namespace platform {

// One key event as the console gives it (the fields of a KEY_EVENT_RECORD).
struct ConsoleKeyEvent {
  bool down = true;
  uint16_t repeat = 1;
  uint16_t virtual_key = 0;
  uint16_t scan_code = 0;
  char16_t unicode = 0;
  uint32_t control_state = 0;
};

// Virtual-key codes and modifier bits of the Windows console, by value.
namespace console {
constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11,
                   kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14, kVkEscape = 0x1B, kVkPrior = 0x21,
                   kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26,
                   kVkRight = 0x27, kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70,
                   kVkF10 = 0x79, kVkNumLock = 0x90, kVkScroll = 0x91;
constexpr uint32_t kRightAlt = 0x01, kLeftAlt = 0x02, kRightCtrl = 0x04, kLeftCtrl = 0x08, kShift = 0x10;
}  // namespace console

// The keystroke an event gives: nullopt for a key release, a modifier alone
// and keys the PC has no code for. Alt with a letter, digit, '-' or '=' gives
// its extended code; Ctrl with Alt (AltGr) types the character. Characters
// outside ASCII give their CP437 code with no scan code.
std::optional<PcKey> pc_key_for(const ConsoleKeyEvent& event);

}  // namespace platform
