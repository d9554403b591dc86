// Stands in for the reader of the SQLite database in builds without SQLite
// (the Windows build): such a build reads the CSV files only.
#include "tools/airportdb/sources.h"

namespace airportdb {

std::vector<SourceAirport> read_database(const SourceFile& file, uint64_t) {
  throw SourceError(file.name +
                    ": this build of airportdb reads only the CSV files airports.csv and runways.csv, "
                    "not the SQLite database");
}

// The snapshot serves only beside the database.
SourceFile carried_runways() { throw SourceError("this build of airportdb carries no runways.csv"); }

}  // namespace airportdb
