/*
 * Joins the one or two reads that a key takes into one code.
 */
#include "common/read_key.h"

#include "platform/keyboard.h"

namespace common {

KeyCode read_key() {
  int c = dos::read_char_no_echo();
  if (c == 0) return static_cast<KeyCode>(dos::read_char_no_echo() << 8);
  return static_cast<KeyCode>(c);
}

}  // namespace common
