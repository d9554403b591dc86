/*
 * Presents the airport of the last lookup, as a window on the text screen or as a printed report.
 * Both forms take the name from airport_list.chosen_line and the other values from airport_info,
 * so a line must have been highlighted and its record loaded beforehand. The window is built on
 * the hidden page, shown in one step and removed after a key press.
 */
#include "reference/airport_report.h"

#include <cstdio>
#include <cstring>

#include "common/read_key.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "reference/airport.h"
#include "reference/main_screen.h"
#include "reference/screen.h"

namespace reference {

namespace {

constexpr int16_t kLabelAttr = 0x12;
constexpr int16_t kValueAttr = 0x17;
constexpr int16_t kSizeAttr = 0x15;
constexpr int kScreenRunways = 16;

// The airport's name line: the chosen list line without its two blanks.
const char* name_line() { return airport_list.chosen_line + 2; }

// A designator as a three-character string.
void designator_text(const RunwayInfo& runway, char text[4]) {
  // The three bytes are not assumed to end in a zero, so one is added before the text is used as a
  // C string.
  std::memcpy(text, runway.designator, 3);
  text[3] = '\0';
}

// An airport without runways has no stored position; none is shown.
bool has_position() { return airport_info.runway_count > 0; }

}  // namespace

void show_airport() {
  const int16_t p = back_page;
  // The shadow comes first, on rows 3-22 and columns 7-76; the window drawn over it leaves its
  // bottom row and its two rightmost columns in sight.
  fill_area(0x10, 3, 7, 23, 76, p);
  fill_area(0x50, 2, 5, 22, 74, p);
  draw_box(4, 7, 19, 72, 0x52, p);
  put_text(" Airport Information ", 0x57, 3, 29, p);
  fill_area(0x10, 5, 8, 19, 71, p);

  put_text("Airport:", kLabelAttr, 6, 10, p);
  put_text("N/E Coordinates:", kLabelAttr, 7, 10, p);
  put_text("Field Elevation:", kLabelAttr, 8, 10, p);
  put_text("Runways:", kLabelAttr, 10, 10, p);

  put_text(name_line(), kValueAttr, 6, 19, p);

  if (has_position()) {
    const std::string north = coordinate_text(airport_info.north) + " N";
    const std::string east = coordinate_text(airport_info.east) + " E";
    put_text(north.c_str(), kValueAttr, 7, 27, p);
    put_text(east.c_str(), kValueAttr, 7, 42, p);
  }

  char elevation[8];
  std::snprintf(elevation, sizeof elevation, "%d", airport_info.elevation);
  put_text(elevation, kValueAttr, 8, 27, p);

  for (int i = 0; i < airport_info.runway_count && i < kScreenRunways; ++i) {
    const bool first_column = i < 8;
    // Both columns start on row 10: i = 7 lands on row 17 at column 19, i = 8 on row 10 at column
    // 42.
    const int16_t row = static_cast<int16_t>(first_column ? 10 + i : 2 + i);
    const int16_t designator_col = first_column ? 19 : 42;
    const int16_t size_col = first_column ? 24 : 47;
    const RunwayInfo& runway = airport_info.runways[i];
    char designator[4];
    designator_text(runway, designator);
    put_text(designator, kValueAttr, row, designator_col, p);
    put_text(runway_size_text(runway.length, runway.width).c_str(), kSizeAttr, row, size_col, p);
  }

  fill_area(0x10, 24, 0, 25, 79, p);
  show_status("Hit any key to Continue.");
  set_cursor(25, 0, p);
  show_page(p);
  common::read_key();
  // Page p is still in view, so this removes the window at once; the area reaches row 22 and
  // column 76 to take in the shadow.
  fill_area(0x20, 2, 5, 23, 76, p);
}

void print_airport() {
  dos::File* printer = dos::open("prn", "w+");
  if (!printer) {
    platform::print("\nError opening printer %s\n", "prn");
    platform::exit_process(1);
  }
  dos::print(printer, "\n\n\n\tAirport..........: %s\n", name_line());
  if (has_position()) {
    dos::print(printer, "\tN/E Coordinates..: %s   %s\n", coordinate_text(airport_info.north).c_str(),
               coordinate_text(airport_info.east).c_str());
  } else {
    dos::print(printer, "\tN/E Coordinates..: \n");
  }
  dos::print(printer, "\tField Elevation..: %d\n", airport_info.elevation);
  dos::print(printer, "\n\tRunways..........:");
  for (int i = 0; i < airport_info.runway_count; ++i) {
    const RunwayInfo& runway = airport_info.runways[i];
    char designator[4];
    designator_text(runway, designator);
    // The first runway completes the heading's line, and later ones are padded to the same column.
    // The screen's limit of sixteen does not apply here.
    dos::print(printer, i == 0 ? " %s   %5d x %3d\n" : "\t                   %s   %5d x %3d\n", designator,
               runway.length, runway.width);
  }
  // A form feed ejects the finished page.
  dos::put_char(0x0C, printer);
  dos::flush(printer);
  dos::close(printer);
}

}  // namespace reference
