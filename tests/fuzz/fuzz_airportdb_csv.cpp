// airportdb's CSV reader: the input is cut at the first "|runways|" into
// airports.csv and runways.csv, which are read and catalogued as a build
// would. Malformed files end in a SourceError; nothing else may escape, and
// no conversion may be undefined (the sanitizers watch the numbers).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sandbox.h"
#include "tools/airportdb/catalog.h"
#include "tools/airportdb/sources.h"

namespace {

namespace fs = std::filesystem;

fs::path work_folder() {
  static const fs::path folder = fuzz_support::new_temp_folder("fuzz-airportdb-csv");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find("|runways|");
  const fs::path airports = work_folder() / "airports.csv";
  const fs::path runways = work_folder() / "runways.csv";
  testing_support::write_file(airports, input.substr(0, cut));
  testing_support::write_file(runways, cut == std::string::npos ? "" : input.substr(cut + 9));
  try {
    std::vector<airportdb::SourceAirport> sources = airportdb::read_csv_files(airports, runways);
    airportdb::BuildCounts counts;
    std::vector<airport_files::Airport> listed = airportdb::catalog(sources, counts);
    fuzz_support::check(listed.size() == counts.airports, "the counts tell how many airports are listed");
  } catch (const airportdb::SourceError&) {
  }
  return 0;
}
