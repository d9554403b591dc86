#pragma once
// The chosen airport on screen (a window until a key is pressed) and on the
// printer.
#include "airport_data/airport_text.h"

namespace reference {

void show_airport();
// Writes the report to PRN; a printer that cannot be opened ends the
// program with status 1.
void print_airport();

}  // namespace reference
