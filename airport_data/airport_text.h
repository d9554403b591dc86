#pragma once
// How an airport's stored numbers read as text: the same on tavo's screen,
// on its printed report and in what airportdb shows.
#include <cstdint>
#include <string>

// A stored coordinate as text: the whole part (high 16 bits + 16384, signed
// 16-bit), a point and four fraction digits from the low 16 bits.
std::string coordinate_text(uint32_t coordinate);

// The size column of a runway on screen: "  900 x  50", "12000 x 150".
std::string runway_size_text(int16_t length, int16_t width);

// The three characters of a runway designator from its stored byte: the
// number (bits 0-5) and the letter L, R or C the whole byte gives.
void runway_designator(uint8_t byte, char designator[3]);
