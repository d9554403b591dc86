/*
 * Runs the whole of tavo on scripted keys and reduces the saved screens to plain values that a
 * test can compare. Airport files are written first; a run then boots the machine, hands control
 * to tavo_main and copies the video state at each wait for a key. The screen readers work on any
 * such copy, or on the final state, and all reach the buffer through cell_at.
 */
#include "tests/reference/tavo_run.h"

#include <fstream>

#include "platform/machine.h"
#include "reference/tavo.h"

using namespace reference;

namespace tavo_testing {

// A cell is two bytes, the character and then its attribute. Page, row and column must lie within
// the buffer.
Cell cell_at(const bios::VideoState& video, int page, int row, int col) {
  const uint8_t* cell = video.buffer + bios::cell_offset(page, row, col);
  return {cell[0], cell[1]};
}

std::string text_at(const bios::VideoState& video, int page, int row, int col, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(cell_at(video, page, row, col + i).ch);
  return text;
}

std::string list_line(const bios::VideoState& video, int line) {
  std::string text = text_at(video, video.active_page, 8 + line, 13, 54);
  // On a blank line the search gives npos, and adding 1 wraps it to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> list_names(const bios::VideoState& video) {
  std::vector<std::string> names;
  for (int line = 0; line < 9; ++line) {
    std::string text = list_line(video, line);
    // The first two columns stand before the name and are dropped. As empty lines are skipped, an
    // index in the result need not be the line number.
    if (text.size() > 2) names.push_back(text.substr(2));
  }
  return names;
}

int highlighted_line(const bios::VideoState& video) {
  for (int line = 0; line < 9; ++line)
    if (cell_at(video, video.active_page, 8 + line, 13).attr == 0x27) return line;
  return -1;
}

// Trailing blanks stay, so the result has 16 characters even for an empty field.
std::string field_text(const bios::VideoState& video) { return text_at(video, video.active_page, 6, 37, 16); }

int marked_button(const bios::VideoState& video) {
  const int left_marks[] = {15, 34, 55};
  const int right_marks[] = {27, 47, 62};
  int found = -1;
  for (int i = 0; i < 3; ++i) {
    Cell left = cell_at(video, video.active_page, 19, left_marks[i]);
    Cell right = cell_at(video, video.active_page, 19, right_marks[i]);
    // Both ends must match in character and attribute; a button with one mark does not count.
    if (left == Cell{0x11, 0x54} && right == Cell{0x10, 0x54}) {
      if (found != -1) return -1;
      found = i;
    }
  }
  return found;
}

// The rows are out of index order on purpose of use: ZANESVILLE comes first, ALBUQUERQUE before
// ALBANY. Three names share the beginning "DEN" in mixed case, and DENVER INTL alone has several
// runways.
std::vector<Airport> sample_airports() {
  // Region 0 east, 1 west.
  return {
      {"ZANESVILLE", 0, 900, {{0x04, 0x10000, 0x20000, 5000, 100}}},
      {"ABILENE REGIONAL", 1, 1791, {{0x11, 0x10000, 0x20000, 7208, 150}}},
      {"AKRON CANTON", 0, 1228, {{0x05, 0x10000, 0x20000, 8204, 150}}},
      {"ALBUQUERQUE INTL", 1, 5355, {{0x08, 0x10000, 0x20000, 13793, 300}}},
      {"ALBANY INTL", 0, 285, {{0x01, 0x10000, 0x20000, 8500, 150}}},
      {"ATLANTA HARTSFIELD", 0, 1026, {{0x48, 0x10000, 0x20000, 9000, 150}}},
      {"AUSTIN BERGSTROM", 1, 542, {{0x51, 0x10000, 0x20000, 12250, 150}}},
      {"BALTIMORE WASHINGTON", 0, 146, {{0x0A, 0x10000, 0x20000, 10502, 200}}},
      {"BOISE AIR TERMINAL", 1, 2871, {{0x4A, 0x10000, 0x20000, 10000, 150}}},
      {"BOSTON LOGAN", 0, 20, {{0x04, 0x10000, 0x20000, 7861, 150}}},
      {"CHICAGO MIDWAY", 0, 620, {{0x4D, 0x10000, 0x20000, 6522, 150}}},
      {"DALLAS LOVE FIELD", 1, 487, {{0x4D, 0x10000, 0x20000, 8800, 150}}},
      {"DENVER INTL",
       1,
       5431,
       {{0x50, 0x02680000, 0x00010064, 12000, 150}, {0x90, 0, 0, 12000, 150}, {0x07, 0, 0, 900, 50}}},
      {"DENVER CENTENNIAL", 1, 5885, {{0x4A, 0x10000, 0x20000, 10001, 100}}},
      {"Denton Municipal", 1, 642, {{0x12, 0x10000, 0x20000, 7001, 150}}},
      {"DETROIT METRO", 0, 645, {{0x44, 0x10000, 0x20000, 12003, 200}}},
      {"KANSAS CITY INTL", 1, 1026, {{0x41, 0x10000, 0x20000, 10801, 150}}},
      {"K3 FIELD", 1, 330, {{0x09, 0x10000, 0x20000, 2500, 60}}},
      {"KEY WEST INTL", 0, 3, {{0x09, 0x10000, 0x20000, 4801, 100}}},
      {"NEWARK LIBERTY", 0, 18, {{0x44, 0x10000, 0x20000, 11000, 150}}},
  };
}

// Expects bare '\n' line ends; a "\r\n" in the input would come out with two CRs.
std::string as_printed(std::string_view report) {
  std::string bytes;
  for (char c : report) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

TavoRun::TavoRun() = default;

void TavoRun::write_airports(const std::vector<Airport>& airports) {
  // Kept so that a test can look up record offsets in the same bytes that went to disk.
  files = airport_files::build_airport_files(airports);
  airport_files::write_airport_files(folder(), files);
}

int TavoRun::run(std::string_view keys) {
  screens.clear();
  screens.reserve(64);
  platform::ScriptedFrontend& frontend = sandbox.boot(keys);
  // Boot supplies the frontend, so the hook can only be set after it. It holds this object's
  // address, which must stay valid during the run.
  frontend.on_key_wait = [this](const bios::VideoState& video, size_t) { screens.push_back(video); };
  if (before_start) before_start();
  char name[] = "tavo";
  char* argv[] = {name, nullptr};
  int status = tavo_main(1, argv);
  final_state = bios::state();
  return status;
}

std::string TavoRun::output() const { return platform::captured_output(); }

std::string TavoRun::printed() const {
  // Without a printer file the result is the empty string, not a failed read.
  if (!std::filesystem::exists(sandbox.printer_file())) return "";
  return testing_support::read_file(sandbox.printer_file());
}

}  // namespace tavo_testing
