#pragma once
// Reading the installer's screen (display page 0) back in tests.
#include <cstdint>
#include <string>

#include "platform/scripted_frontend.h"
#include "platform/video.h"

namespace installer_test {

inline uint8_t cell_char(const bios::VideoState& video, int row, int col) {
  return video.buffer[(row * bios::kColumns + col) * 2];
}
inline uint8_t cell_attr(const bios::VideoState& video, int row, int col) {
  return video.buffer[(row * bios::kColumns + col) * 2 + 1];
}
inline uint8_t cell_char(int row, int col) { return cell_char(bios::state(), row, col); }
inline uint8_t cell_attr(int row, int col) { return cell_attr(bios::state(), row, col); }

// The characters of a row from col on, as stored (CP437 bytes).
inline std::string row_bytes(const bios::VideoState& video, int row, int col, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>(cell_char(video, row, col + i));
  return out;
}
inline std::string row_bytes(int row, int col, int count) {
  return row_bytes(bios::state(), row, col, count);
}

// Whether count cells from (row, col) all carry attr.
inline bool attrs_are(const bios::VideoState& video, int row, int col, int count, uint8_t attr) {
  for (int i = 0; i < count; ++i) {
    if (cell_attr(video, row, col + i) != attr) return false;
  }
  return true;
}

inline std::string screen_dump(const bios::VideoState& video) { return "\n" + platform::dump_page(video, 0); }
inline std::string screen_dump() { return screen_dump(bios::state()); }

}  // namespace installer_test
