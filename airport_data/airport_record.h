#pragma once
// An airport record of EAST.APD and WEST.APD as tavo holds it: the header
// and the runways that the information screen and the report show.
#include <cstdint>

#include "airport_data/index_format.h"

constexpr int kMaxRunways = airport_files::kMaxReadRunways;

struct RunwayInfo {
  char designator[3];  // "9L ", "27R", "9  ": no terminator
  int16_t length;
  int16_t width;
};

struct AirportInfo {
  int16_t elevation;
  uint32_t east;  // the first runway's coordinates, as stored
  uint32_t north;
  uint16_t runway_count;
  RunwayInfo runways[kMaxRunways];
};

// Fills info from one record's bytes (airport_files::kRecordReadBytes of
// them). A stored count above kMaxRunways is cut to that.
void fill_airport_info(const uint8_t* record, AirportInfo& info);
