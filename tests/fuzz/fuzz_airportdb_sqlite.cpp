// airportdb's SQLite reader over a fuzzed database file: read and catalogued
// as a build would. A file that is no database, or not the OurAirports one,
// ends in a SourceError; nothing else may escape, and no conversion may be
// undefined.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/airportdb/catalog.h"
#include "tools/airportdb/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const airportdb::SourceFile database{"airports.sqlite",
                                       std::string(reinterpret_cast<const char*>(data), size)};
  try {
    // A small step limit: an input that makes SQLite work that long is
    // refused as the real limit would refuse it, only sooner.
    std::vector<airportdb::SourceAirport> sources = airportdb::read_database(database, 10'000'000);
    airportdb::BuildCounts counts;
    std::vector<airport_files::Airport> listed = airportdb::catalog(sources, counts);
    fuzz_support::check(listed.size() == counts.airports, "the counts tell how many airports are listed");
  } catch (const airportdb::SourceError&) {
  }
  return 0;
}
