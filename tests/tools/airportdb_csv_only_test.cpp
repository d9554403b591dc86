// airportdb built without SQLite: a database given to build is refused
// plainly, and nothing is written.
#include <gtest/gtest.h>

#include "tests/tools/airportdb_test_support.h"

namespace airportdb_test {

namespace {

TEST(CsvOnlyBuild, RefusesTheDatabaseAndSaysWhatItReads) {
  TempFolder temp;
  testing_support::write_file(temp / "airports.sqlite",
                              std::string("SQLite format 3\0", 16) + std::string(84, '\0'));
  CommandResult run = airportdb({"build", (temp / "airports.sqlite").string(), (temp / "out").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "airportdb: " + (temp / "airports.sqlite").string() +
                         ": this build of airportdb reads only the CSV files airports.csv and runways.csv, "
                         "not the SQLite database\n");
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_FALSE(fs::exists(temp / "out"));
}

}  // namespace

}  // namespace airportdb_test
