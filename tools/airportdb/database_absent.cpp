// Stands in for the reader of the SQLite database in builds without SQLite
// (the Windows build): such a build reads the CSV files only.
#include "tools/airportdb/sources.h"

namespace airportdb {

std::vector<SourceAirport> read_database(const std::filesystem::path& path) {
  throw SourceError(path.string() +
                    ": this build of airportdb reads only the CSV files airports.csv and runways.csv, "
                    "not the SQLite database");
}

}  // namespace airportdb
