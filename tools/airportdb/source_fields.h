#pragma once
// What the readers of the two sources share (sources.cpp and the database
// reader that the build selects).
#include <string>

#include "tools/airportdb/sources.h"

namespace airportdb {

// A number as a long, cut towards zero; beyond long's range it saturates,
// and NaN counts as no number at all (0). A plain cast would be undefined.
long saturated_long(double value);

// "NY" of OurAirports' region "US-NY".
std::string state_of(const std::string& region);

// Whether the file starts as an SQLite database does.
bool is_database(const SourceFile& file);

}  // namespace airportdb
