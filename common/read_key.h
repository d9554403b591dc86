#pragma once
#include <cstdint>

namespace common {

// A key as both programs read it: a character code below 128 (or 128-255 for
// the upper half of the PC character set), or an extended key's scan code
// times 256.
using KeyCode = uint16_t;

namespace key {
constexpr KeyCode kBackspace = 8;
constexpr KeyCode kTab = 9;
constexpr KeyCode kEnter = 13;
constexpr KeyCode kEsc = 27;
constexpr KeyCode kSpace = 32;
constexpr KeyCode kF1 = 0x3B00;
constexpr KeyCode kUp = 0x4800;
constexpr KeyCode kLeft = 0x4B00;
constexpr KeyCode kRight = 0x4D00;
constexpr KeyCode kDown = 0x5000;
constexpr KeyCode kIns = 0x5200;
constexpr KeyCode kDel = 0x5300;
}  // namespace key

// Reads one key without echo; an extended key is read whole (both reads).
KeyCode read_key();

}  // namespace common
