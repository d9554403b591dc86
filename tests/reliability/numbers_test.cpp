// Numbers in the OurAirports sources that are out of every field's range or
// no numbers at all: each source saturates them to the limits (NaN reads as
// no number, 0), so that no conversion is undefined and the files hold the
// nearest value a field can.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"
#include "tools/airportdb/catalog.h"
#include "tools/airportdb/sources.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* text;  // as the source holds it
  long read;         // as the reader gives it
  int16_t stored;    // in the airport files' 16-bit fields
};
const Case kCases[] = {
    {"nan", 0, 0},
    {"inf", LONG_MAX, INT16_MAX},
    {"-inf", LONG_MIN, INT16_MIN},
    {"1e300", LONG_MAX, INT16_MAX},
    {"-1e300", LONG_MIN, INT16_MIN},
    {"9.3e18", LONG_MAX, INT16_MAX},
    {"40000.7", 40000, INT16_MAX},
    {"-12.9", -12, -12},
};

// The builder's fields from one airport's numbers.
struct Fields {
  int16_t elevation, length, width;
};
Fields stored_fields(const std::vector<airportdb::SourceAirport>& sources) {
  airportdb::BuildCounts counts;
  std::vector<airport_files::Airport> airports = airportdb::catalog(sources, counts);
  if (airports.size() != 1 || airports[0].runways.empty()) return {-1, -1, -1};
  return {airports[0].elevation, airports[0].runways[0].length, airports[0].runways[0].width};
}

// The one airport of a source, its elevation and its runway's length and
// width all given as the row's number: each read and stored as the row says.
void expect_read_and_stored(const std::vector<airportdb::SourceAirport>& sources, const Case& row) {
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].elevation_ft, row.read);
  ASSERT_EQ(sources[0].runways.size(), 1u);
  EXPECT_EQ(sources[0].runways[0].length_ft, row.read);
  EXPECT_EQ(sources[0].runways[0].width_ft, row.read);
  const Fields fields = stored_fields(sources);
  EXPECT_EQ(fields.elevation, row.stored);
  EXPECT_EQ(fields.length, row.stored);
  EXPECT_EQ(fields.width, row.stored);
}

TEST(SourceNumbers, CsvFieldsOutOfRangeSaturate) {
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text);
    const testing_support::Sandbox temp({{'C', "."}}, 'C');  // a fresh folder, removed after
    const std::string n = row.text;
    testing_support::write_file(temp.root() / "airports.csv",
                                "id,type,name,latitude_deg,longitude_deg,elevation_ft,iso_country\n"
                                "1,small_airport,Test Field,"
                                "39.8,-104.6," +
                                    n + ",US\n");
    testing_support::write_file(
        temp.root() / "runways.csv",
        "airport_ref,length_ft,width_ft,closed,le_ident,le_latitude_deg,le_longitude_deg,"
        "he_ident,he_latitude_deg,he_longitude_deg\n"
        "1," +
            n + "," + n + ",0,09,,,27,,\n");
    std::vector<airportdb::SourceAirport> sources =
        airportdb::read_csv_files(airportdb::read_source_file(temp.root() / "airports.csv"),
                                  airportdb::read_source_file(temp.root() / "runways.csv"));
    expect_read_and_stored(sources, row);
  }
}

TEST(SourceNumbers, DatabaseFieldsOutOfRangeSaturate) {
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text);
    const std::string n = row.text;
    // SQLite has no literal for the infinities and keeps no NaN (it
    // becomes NULL, which reads as 0).
    std::string value = n;
    if (n == "inf") value = "9e999";
    if (n == "-inf") value = "-9e999";
    if (n == "nan") value = "NULL";
    const testing_support::Sandbox temp({{'C', "."}}, 'C');  // a fresh folder, removed after
    const fs::path path = temp.root() / "airports.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE airports (id INTEGER PRIMARY KEY, name TEXT, type TEXT, latitude REAL, longitude REAL, "
        "elevation_ft INTEGER, country_code TEXT);"
        "CREATE TABLE runways (id INTEGER PRIMARY KEY, airport_id INTEGER, length_ft INTEGER, width_ft "
        "INTEGER);"
        "CREATE TABLE runway_ends (id INTEGER PRIMARY KEY, runway_id INTEGER, ident TEXT, latitude_deg REAL, "
        "longitude_deg REAL);"
        "INSERT INTO airports VALUES (1, 'Test Field', 'small_airport', 39.8, -104.6, " +
        value +
        ", 'US');"
        "INSERT INTO runways VALUES (10, 1, " +
        value + ", " + value +
        ");"
        "INSERT INTO runway_ends VALUES (100, 10, '09', NULL, NULL);";
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_close(db);

    std::vector<airportdb::SourceAirport> sources =
        airportdb::read_database(airportdb::read_source_file(path));
    expect_read_and_stored(sources, row);
  }
}

}  // namespace
