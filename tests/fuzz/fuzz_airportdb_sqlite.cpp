// airportdb's SQLite reader over a fuzzed database file: read and catalogued
// as a build would. A file that is no database, or not the OurAirports one,
// ends in a SourceError; nothing else may escape, and no conversion may be
// undefined.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sandbox.h"
#include "tools/airportdb/catalog.h"
#include "tools/airportdb/sources.h"

namespace {

namespace fs = std::filesystem;

fs::path database_path() {
  static const fs::path path = fuzz_support::new_temp_folder("fuzz-airportdb-sqlite") / "airports.sqlite";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path path = database_path();
  testing_support::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    std::vector<airportdb::SourceAirport> sources = airportdb::read_database(path);
    airportdb::BuildCounts counts;
    std::vector<airport_files::Airport> listed = airportdb::catalog(sources, counts);
    fuzz_support::check(listed.size() == counts.airports, "the counts tell how many airports are listed");
  } catch (const airportdb::SourceError&) {
  }
  return 0;
}
