// A small program for the terminal tests: it shows all 256 codes in several
// attributes and echoes the keys it reads, through the real terminal
// front-end.
//
//   screen_probe [mode] [argument]
//     fill      (default) the code table; keys are echoed until 'Q' (status 7)
//     palette   the same under a palette of its own
//     block     the same with a block cursor
//     hidden    the same with the cursor parked on row 25
//     page1     the table on page 1, shown by selecting it
//     busy      the table, then no keyboard call for a minute
//     exit      the table, then std::exit(5) from inside the program
//     print     only prints, and waits until the file `argument` exists
//   --block-hup as the last argument blocks SIGHUP, so that a closed terminal
//               is seen as the end of input.
//
// Each key read is appended to $PROBE_KEYS as four hex digits and a newline.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/read_key.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

constexpr uint8_t kAttributes[] = {0x07, 0x1E, 0x4F, 0x70};

// The tavo palette: registers 0-15 and the border.
constexpr uint8_t kProbePalette[bios::kPaletteRegisters] = {
    0x00, 0x08, 0x19, 0x38, 0x24, 0x07, 0x01, 0x3F, 0x14, 0x10, 0x3A, 0x1B, 0x3C, 0x2D, 0x3E, 0x06, 0x00};

void put_text(uint8_t page, int row, int col, const char* text, uint8_t attr) {
  uint8_t* cell = bios::text_buffer() + bios::cell_offset(page, row, col);
  for (; *text; ++text, cell += 2) {
    cell[0] = static_cast<uint8_t>(*text);
    cell[1] = attr;
  }
}

// Rows 4k .. 4k+3 hold codes 0-255 in attribute k, 64 to a row.
void draw_table(uint8_t page) {
  for (int k = 0; k < 4; ++k) {
    for (int code = 0; code < 256; ++code) {
      int row = k * 4 + code / 64, col = code % 64;
      uint8_t* cell = bios::text_buffer() + bios::cell_offset(page, row, col);
      cell[0] = static_cast<uint8_t>(code);
      cell[1] = kAttributes[k];
    }
    char label[16];
    std::snprintf(label, sizeof label, "attr %02X", kAttributes[k]);
    put_text(page, k * 4, 68, label, 0x07);
  }
  put_text(page, 17, 0, "probe ready", 0x07);
}

void log_key(common::KeyCode key) {
  const char* path = std::getenv("PROBE_KEYS");
  if (!path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%04x\n", key);
    std::fclose(file);
  }
}

int probe(const std::string& mode, const char* argument) {
  if (mode == "print") {
    platform::print("printed only\n");
    while (argument && access(argument, F_OK) != 0) usleep(20000);
    return 0;
  }

  bios::set_video_mode(3);
  if (mode == "palette") bios::set_all_palette_registers(kProbePalette);
  const uint8_t page = mode == "page1" ? 1 : 0;
  draw_table(page);
  if (page != 0) {
    put_text(0, 17, 0, "wrong page", 0x07);
    bios::select_page(page);
  }
  bios::set_cursor_position(page, 20, 5);
  if (mode == "block") bios::set_cursor_shape(0, 8);
  if (mode == "hidden") bios::set_cursor_position(page, 25, 0);

  if (mode == "busy" || mode == "exit") {
    // Shows the screen through one poll, then keeps away from the keyboard.
    platform::frontend().present(true);
    if (mode == "exit") {
      usleep(300000);
      std::exit(5);
    }
    for (int i = 0; i < 600; ++i) usleep(100000);
    return 0;
  }

  for (int count = 1;; ++count) {
    common::KeyCode key = common::read_key();
    log_key(key);
    char line[40];
    std::snprintf(line, sizeof line, "key %04X count %d   ", key, count);
    put_text(page, 18, 0, line, 0x07);
    if (key == 'Q') {
      platform::print("probe ended\n");
      return 7;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[argc - 1], "--block-hup") == 0) {
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hup, nullptr);
    --argc;
  }
  const std::string mode = argc > 1 ? argv[1] : "fill";
  const char* argument = argc > 2 ? argv[2] : nullptr;
  platform::boot({});
  platform::use_terminal_frontend();
  return platform::run_program([&] { return probe(mode, argument); });
}
