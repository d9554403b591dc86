// airportdb's CSV reader: the input is cut at the first "|runways|" into
// airports.csv and runways.csv, which are read and catalogued as a build
// would. Malformed files end in a SourceError; nothing else may escape, and
// no conversion may be undefined (the sanitizers watch the numbers).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/airportdb/catalog.h"
#include "tools/airportdb/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find("|runways|");
  const airportdb::SourceFile airports{"airports.csv", input.substr(0, cut)};
  const airportdb::SourceFile runways{"runways.csv", cut == std::string::npos ? "" : input.substr(cut + 9)};
  try {
    std::vector<airportdb::SourceAirport> sources = airportdb::read_csv_files(airports, runways);
    airportdb::BuildCounts counts;
    std::vector<airport_files::Airport> listed = airportdb::catalog(sources, counts);
    fuzz_support::check(listed.size() == counts.airports, "the counts tell how many airports are listed");
  } catch (const airportdb::SourceError&) {
  }
  return 0;
}
