#pragma once
// Whole-program runs of tavo in a sandbox: airport files written from a
// table, a key script, and the machine as it stood at every wait for a key.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "airport_data/airport_writer.h"
#include "platform/video.h"
#include "tests/support/sandbox.h"

namespace tavo_testing {

using airport_files::Airport;
using airport_files::Runway;

struct Cell {
  uint8_t ch;
  uint8_t attr;
  bool operator==(const Cell&) const = default;
};

Cell cell_at(const bios::VideoState& video, int page, int row, int col);
// The character bytes of a stretch of one row.
std::string text_at(const bios::VideoState& video, int page, int row, int col, int length);
// A list line of the dialog's visible page (row 8 + line, columns 13-66),
// trailing blanks removed.
std::string list_line(const bios::VideoState& video, int line);
// The names shown in the visible dialog's list, line 0 first, empty lines left out.
std::vector<std::string> list_names(const bios::VideoState& video);
// The line that is highlighted (attribute 0x27 at its first cell), or -1.
int highlighted_line(const bios::VideoState& video);
// The search field's text (row 6, columns 37-52) on the visible page.
std::string field_text(const bios::VideoState& video);
// Which button carries the marks on row 19: 0, 1, 2, or -1 for none or many.
int marked_button(const bios::VideoState& video);

// A handful of airports in both regions; the index order is alphabetical
// without regard to case.
std::vector<Airport> sample_airports();
// The printer's bytes for a report text: the printer is opened in text
// mode, so every line end goes out as CR LF.
std::string as_printed(std::string_view report);

class TavoRun {
 public:
  TavoRun();

  std::filesystem::path folder() const { return sandbox.drive('A'); }
  void write_airports(const std::vector<Airport>& airports);
  airport_files::Files files;  // the files last written

  // Runs tavo_main with the keys; returns its exit status.
  int run(std::string_view keys);
  // Called after the machine is booted, before tavo starts (to set hooks).
  std::function<void()> before_start;

  std::string output() const;   // the program's standard output
  std::string printed() const;  // the printer's bytes, "" if none

  // The machine at each wait for a key: screens[i] is the state before the
  // key of index i was taken.
  std::vector<bios::VideoState> screens;
  bios::VideoState final_state;
  testing_support::Sandbox sandbox;
};

}  // namespace tavo_testing
