// The runways.csv snapshot in ourairports/, built into the program so that
// airportdb needs no data file of its own wherever it is installed. The
// assembler takes the file as it is; CMakeLists.txt gives its path as
// AIRPORTDB_RUNWAYS_CSV.
#include "tools/airportdb/sources.h"

asm(".pushsection .rodata\n"
    ".balign 16\n"
    "airportdb_carried_runways:\n"
    ".incbin \"" AIRPORTDB_RUNWAYS_CSV
    "\"\n"
    "airportdb_carried_runways_end:\n"
    ".popsection\n");

extern "C" const char airportdb_carried_runways[];
extern "C" const char airportdb_carried_runways_end[];

namespace airportdb {

SourceFile carried_runways() {
  return {"runways.csv (the snapshot carried with airportdb)",
          std::string(airportdb_carried_runways, airportdb_carried_runways_end)};
}

}  // namespace airportdb
