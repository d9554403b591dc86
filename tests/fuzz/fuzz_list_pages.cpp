// tavo's index and list pages: the input is a few settings, search texts and
// the bytes of USA.LUP. The first page, a search page for every text and a
// redraw are built from it, in the program's machine; whatever the index
// holds, every page keeps within its nine lines and their 55-byte texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "reference/airport.h"
#include "reference/main_screen.h"
#include "reference/read_window.h"
#include "reference/screen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sandbox.h"

using namespace reference;

namespace {

using fuzz_support::check;

uint8_t* no_memory(size_t) { return nullptr; }

void check_page() {
  const ListPage& page = airport_list;
  check(page.last_line >= -1 && page.last_line <= 8, "last_line outside -1 to 8");
  for (int i = 0; i < kListLines; ++i) {
    check(std::memchr(page.line_text[i], 0, kLineBytes) != nullptr, "a line without its end");
  }
  check(std::memchr(page.chosen_line, 0, kLineBytes) != nullptr, "chosen_line without its end");
}

}  // namespace

// Input: a settings byte (region mode, selected line, action, no memory for
// the read window), a length byte n, n bytes of search texts split at line
// ends, then USA.LUP.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testing_support::Sandbox box({{'A', "a"}}, 'A');
  fuzz_support::Input input(data, size);
  const uint8_t settings = input.byte();
  const int16_t mode = static_cast<int16_t>(settings % 3);
  const int16_t selected = static_cast<int16_t>((settings >> 2) % 9);
  const LookupAction action = static_cast<LookupAction>((settings >> 4) % 3);
  const bool no_window = (settings & 0x80) != 0;
  std::vector<std::string> texts = fuzz_support::split(input.take(input.byte()), "\n");
  testing_support::write_file(box.drive('A') / "USA.LUP", input.rest());

  box.boot("");
  reset_screen_globals();
  reset_main_screen_globals();
  reset_airport_globals();
  region_mode = mode;
  set_read_window_allocator(no_window ? no_memory : nullptr);
  const int status = platform::run_program([&] {
    list_page(selected, action);
    check_page();
    for (std::string& text : texts) {
      text = text.substr(0, text.find('\0'));  // a text ends at a zero byte
      if (text.empty()) continue;
      if (text.size() > 79) text.resize(79);
      search_list_page(text.c_str(), selected, action);
      check_page();
      redraw_list_page(selected, action);
      check_page();
    }
    airport_list.first_page_ready = 0;
    list_page(selected, action);
    check_page();
    return 0;
  });
  set_read_window_allocator(nullptr);
  // The index is there, so no page build may end the program.
  check(status == 0 && platform::captured_output().empty(), "a page build ended the program");
  return 0;
}
