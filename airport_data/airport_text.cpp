/*
 * Turns the stored numbers of an airport into display text, each function working from its
 * arguments alone.
 */
#include "airport_data/airport_text.h"

#include <cstdio>

std::string coordinate_text(uint32_t coordinate) {
  const uint16_t high = static_cast<uint16_t>(coordinate >> 16);
  const uint16_t low = static_cast<uint16_t>(coordinate & 0xFFFF);
  int fraction = static_cast<int>((low / 65535.0 + 0.00005) * 10000.0);
  // The sum wraps at 16 bits: a high half of 0xC000 becomes 0, so 0xC0008000 reads "0.5000".
  uint16_t whole = static_cast<uint16_t>(high + 0x4000);
  if (fraction >= 10000) {
    // 0.99995 and up rounds to the next whole number.
    fraction -= 10000;
    whole = static_cast<uint16_t>(whole + 1);
  }
  char text[24];
  std::snprintf(text, sizeof text, "%d.%04d", static_cast<int16_t>(whole), fraction);
  return text;
}

std::string runway_size_text(int16_t length, int16_t width) {
  char text[24];
  std::snprintf(text, sizeof text, "%s%d x %s%d", length < 10000 ? " " : "", length, width < 100 ? " " : "",
                width);
  return text;
}

void runway_designator(uint8_t byte, char designator[3]) {
  const int number = byte & 0x3F;
  char letter = ' ';
  // The tests go from the highest limit down: 155 is above 128 but not above 192, so it gives R
  // with the number 155 - 128 = 27, "27R"; 73 gives "9L ".
  if (byte > 192) {
    letter = 'C';
  } else if (byte > 128) {
    letter = 'R';
  } else if (byte > 64) {
    letter = 'L';
  }
  if (number < 10) {
    designator[0] = static_cast<char>('0' + number);
    designator[1] = letter;
    designator[2] = ' ';
  } else {
    designator[0] = static_cast<char>('0' + number / 10);
    designator[1] = static_cast<char>('0' + number % 10);
    designator[2] = letter;
  }
}
