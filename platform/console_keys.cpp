/*
 * Turns one console key event into a PC keystroke or into nothing. pc_key_for drops key releases
 * and lone modifiers, then tries Alt with a character, then the named keys of special_key, and
 * last the typed character, so the first rule that fits decides. Nothing is kept between events,
 * and the repeat count is left to the caller.
 */
#include "platform/console_keys.h"

#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace platform {

namespace {

std::optional<PcKey> special_key(uint16_t virtual_key, bool shift) {
  using namespace console;
  switch (virtual_key) {
    case kVkEscape: return PcKey{27, scan::kEsc};
    case kVkReturn: return PcKey{13, scan::kEnter};
    case kVkBack: return PcKey{8, scan::kBackspace};
    case kVkTab: return shift ? extended(scan::kTab) : PcKey{9, scan::kTab};
    case kVkUp: return extended(scan::kUp);
    case kVkDown: return extended(scan::kDown);
    case kVkLeft: return extended(scan::kLeft);
    case kVkRight: return extended(scan::kRight);
    case kVkHome: return extended(scan::kHome);
    case kVkEnd: return extended(scan::kEnd);
    case kVkPrior: return extended(scan::kPgUp);
    case kVkNext: return extended(scan::kPgDn);
    case kVkInsert: return extended(scan::kIns);
    case kVkDelete: return extended(scan::kDel);
    default: break;
  }
  // F1 to F10 have consecutive codes on both sides: F3, 0x72, gives scan::kF1 + 2.
  if (virtual_key >= kVkF1 && virtual_key <= kVkF10)
    return extended(static_cast<uint8_t>(scan::kF1 + virtual_key - kVkF1));
  return std::nullopt;
}

bool is_modifier_alone(uint16_t virtual_key) {
  using namespace console;
  return virtual_key == kVkShift || virtual_key == kVkControl || virtual_key == kVkMenu ||
         virtual_key == kVkCapital || virtual_key == kVkNumLock || virtual_key == kVkScroll ||
         virtual_key == kVkPause;
}

}  // namespace

std::optional<PcKey> pc_key_for(const ConsoleKeyEvent& event) {
  using namespace console;
  if (!event.down || is_modifier_alone(event.virtual_key)) return std::nullopt;
  const bool alt = event.control_state & (kLeftAlt | kRightAlt);
  const bool ctrl = event.control_state & (kLeftCtrl | kRightCtrl);
  const bool shift = event.control_state & kShift;

  if (alt && !ctrl) {
    // Alt with a character; with Enter, an arrow and the like, the key alone.
    char16_t ch = event.unicode;
    // An Alt event may carry no character; the virtual-key codes of letters equal the ASCII
    // capitals, so 0x58 goes on as 'X'.
    if (ch == 0 && event.virtual_key >= 'A' && event.virtual_key <= 'Z') ch = event.virtual_key;
    if (ch >= 0x80) return std::nullopt;
    // A control character falls through: Alt-Enter with 13 is below 0x20 and reaches special_key.
    if (ch >= 0x20 && ch < 0x7F) return alt_key_for(static_cast<uint8_t>(ch));
  }
  if (auto key = special_key(event.virtual_key, shift)) return key;
  const char16_t ch = event.unicode;
  if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;  // beyond CP437 anyway
  if (ch < 0x80) return key_for_byte(static_cast<uint8_t>(ch));
  std::optional<uint8_t> code = unicode_to_cp437(ch);
  // A code below 0x80 is refused, since it would pass for an ASCII or control key.
  if (code && *code >= 0x80) return PcKey{*code, 0};
  return std::nullopt;
}

}  // namespace platform
