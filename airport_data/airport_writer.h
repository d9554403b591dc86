#pragma once
// Writes the airport files that tavo reads: the index USA.LUP and the
// airport records of EAST.APD and WEST.APD. The one writer of these formats,
// shared by the tests and the airport data tool.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "airport_data/index_format.h"

namespace airport_files {

struct Runway {
  uint8_t designator_byte;  // bits 0-5 the number; 65-128 L, 129-192 R, above C
  uint32_t east;            // high 16 bits: whole part - 16384; low: fraction
  uint32_t north;
  int16_t length;
  int16_t width;
};

struct Airport {
  std::string name;  // CP437 bytes, at most 50
  uint8_t region;    // 0 east, 1 west
  int16_t elevation;
  std::vector<Runway> runways;  // at most 255
};

struct Files {
  std::string lup, east, west;  // file bytes
};

// Sorts the airports into index order (bucket, then name), lays out the
// index with its bucket table and the two data files. Names are stored
// padded with blanks to 50 bytes, so that each list line fills the list
// box. Throws std::invalid_argument for a name longer than 50 bytes, a name
// outside buckets 0-1295, a region other than 0 or 1, or more than 255
// runways.
Files build_airport_files(std::vector<Airport> airports);

// Writes USA.LUP, EAST.APD and WEST.APD into the folder (which must exist).
// Throws std::runtime_error when a file cannot be written.
void write_airport_files(const std::filesystem::path& folder, const Files& files);

}  // namespace airport_files
