#pragma once
// The chosen airport on screen (a window until a key is pressed) and on the
// printer.
#include <cstdint>
#include <string>

// A stored coordinate as text: the whole part (high 16 bits + 16384, signed
// 16-bit), a point and four fraction digits from the low 16 bits.
std::string coordinate_text(uint32_t coordinate);

// The size column of a runway on screen: "  900 x  50", "12000 x 150".
std::string runway_size_text(int16_t length, int16_t width);

void show_airport();
// Writes the report to PRN; a printer that cannot be opened ends the
// program with status 1.
void print_airport();
