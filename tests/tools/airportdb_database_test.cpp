// airportdb on the SQLite database, in builds with SQLite: a database made
// here with the fixture's airports, files that are not the database, and
// the pinned OurAirports database when ORVALE_AIRPORTS_DB names it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <optional>
#include <set>

#include "reference/airport.h"
#include "tests/tools/airportdb_test_support.h"
#include "airport_data/airport_text.h"
#include "tools/airportdb/catalog.h"
#include "tools/airportdb/csv_reader.h"
#include "tools/airportdb/data_files.h"
#include "tools/airportdb/grid.h"
#include "tools/airportdb/sources.h"

namespace airportdb_test {

namespace {

using testing_support::write_file;

void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
}

// A database with the npm package's tables (the columns that the builder
// reads, and some that it does not).
void make_database(const fs::path& path, const std::string& rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  exec(
      db,
      "CREATE TABLE airports (id INTEGER PRIMARY KEY AUTOINCREMENT, icao TEXT NOT NULL UNIQUE, name TEXT NOT "
      "NULL, type TEXT NOT NULL, latitude REAL NOT NULL, longitude REAL NOT NULL, elevation_ft INTEGER NOT "
      "NULL, "
      "country TEXT NOT NULL, country_code TEXT NOT NULL, state TEXT);"
      "CREATE TABLE runways (id INTEGER PRIMARY KEY, airport_id INTEGER NOT NULL, length_ft INTEGER NOT "
      "NULL, "
      "width_ft INTEGER NOT NULL, surface TEXT NOT NULL, lighted BOOLEAN NOT NULL);"
      "CREATE TABLE runway_ends (id INTEGER PRIMARY KEY, runway_id INTEGER NOT NULL, ident TEXT NOT NULL, "
      "heading_degT REAL NOT NULL, latitude_deg REAL NOT NULL, longitude_deg REAL NOT NULL, "
      "displaced_threshold_ft INTEGER, elevation_ft INTEGER);" +
          rows);
  sqlite3_close(db);
}

TEST(DatabaseBuild, GivesTheFilesOfTheSameAirportsAsTheCsv) {
  TempFolder temp;
  make_database(
      temp / "airports.sqlite",
      // Denver with its three runways of the CSV fixture listed out
      // of order, and a runway without ends (no designator, no
      // position) that is passed over.
      "INSERT INTO airports VALUES (31331, 'KDEN', 'Denver International Airport', 'large_airport', "
      "39.860027, -104.673792, 5431, 'United States', 'US', 'US-CO');"
      "INSERT INTO runways VALUES (244463, 31331, 12000, 150, 'CON', 1);"
      "INSERT INTO runways VALUES (244458, 31331, 12000, 150, 'CON', 1);"
      "INSERT INTO runways VALUES (244460, 31331, 16000, 200, 'CON', 1);"
      "INSERT INTO runways VALUES (244470, 31331, 9000, 100, 'CON', 1);"
      "INSERT INTO runway_ends VALUES (2444582, 244458, '25', 270.5, 39.8406982421875, -104.68399810791, "
      "NULL, 5352);"
      "INSERT INTO runway_ends VALUES (2444581, 244458, '07', 90.5, 39.8409004211426, -104.726997375488, "
      "NULL, 5347);"
      "INSERT INTO runway_ends VALUES (2444601, 244460, '16R', 180.5, 39.8958015441895, "
      "-104.695999145508, NULL, 5319);"
      "INSERT INTO runway_ends VALUES (2444602, 244460, '34L', 0.5, 39.8518981933594, -104.696998596191, "
      "NULL, 5324);"
      "INSERT INTO runway_ends VALUES (2444631, 244463, '17L', 180.5, 39.8650016784668, "
      "-104.640998840332, NULL, 5325);"
      "INSERT INTO runway_ends VALUES (2444632, 244463, '35R', 0.5, 39.8320007324219, -104.641998291016, "
      "NULL, 5367);"
      // Washington Dulles, in the east file.
      "INSERT INTO airports VALUES (32269, 'KIAD', 'Washington Dulles International Airport', "
      "'large_airport', 38.9445, -77.455803, 312, 'United States', 'US', 'US-VA');"
      "INSERT INTO runways VALUES (243967, 32269, 11500, 150, 'CON', 1);"
      "INSERT INTO runways VALUES (243969, 32269, 10501, 150, 'ASP', 1);"
      "INSERT INTO runways VALUES (250849, 32269, 11500, 150, 'CON', 1);"
      "INSERT INTO runway_ends VALUES (2439671, 243967, '01R', 0, 38.9238014221191, -77.4364013671875, "
      "NULL, NULL);"
      "INSERT INTO runway_ends VALUES (2439672, 243967, '19L', 0, 38.9552993774414, -77.4359970092773, "
      "NULL, NULL);"
      "INSERT INTO runway_ends VALUES (2439691, 243969, '12', 0, 38.9438018798828, -77.4904022216797, "
      "NULL, NULL);"
      "INSERT INTO runway_ends VALUES (2439692, 243969, '30', 0, 38.9336013793945, -77.4559020996094, "
      "NULL, NULL);"
      "INSERT INTO runway_ends VALUES (2508491, 250849, '01C', 0, 38.93909836, -77.45980072, NULL, NULL);"
      "INSERT INTO runway_ends VALUES (2508492, 250849, '19C', 0, 38.97060013, -77.45929718, NULL, NULL);"
      // Not listed: another country's airport, a closed one.
      "INSERT INTO airports VALUES (19097, 'CYYZ', 'Toronto Pearson International Airport', "
      "'large_airport', 43.675935, -79.629421, 569, 'Canada', 'CA', 'CA-ON');"
      "INSERT INTO runways VALUES (190971, 19097, 11120, 200, 'ASP', 1);"
      "INSERT INTO runway_ends VALUES (1909711, 190971, '05', 0, 43.6608, -79.6536, NULL, NULL);"
      "INSERT INTO airports VALUES (90002, 'XOLD', 'Old Mill Field', 'closed', 41.5, -87.9, 650, "
      "'United States', 'US', 'US-IL');"
      "INSERT INTO runways VALUES (900022, 90002, 3000, 60, 'TURF', 0);"
      "INSERT INTO runway_ends VALUES (9000221, 900022, '18', 0, 41.49, -87.9, NULL, NULL);");
  // The fixture's runways.csv holds the same runways, by the same ids.
  CommandResult run = airportdb({"build", (temp / "airports.sqlite").string(),
                                 (kFixtures / "runways.csv").string(), (temp / "out").string()});
  ASSERT_EQ(run.status, 0) << run.err;

  // Runways in the order of their ids, each runway's ends low end first.
  // The CSV fixture lists Denver's in that order, Dulles' not.
  std::vector<ExpectedAirport> expected;
  for (const ExpectedAirport& airport : kFixtureAirports) {
    if (airport.name.starts_with("Denver") || airport.name.starts_with("Washington"))
      expected.push_back(airport);
  }
  std::swap(expected[1].runways[2], expected[1].runways[4]);  // 12/30 (243969) before 01C/19C (250849)
  std::swap(expected[1].runways[3], expected[1].runways[5]);
  expect_files(temp / "out", expected_files(expected));
}

TEST(DatabaseBuild, RefusesFilesThatAreNotTheDatabase) {
  TempFolder temp;
  write_file(temp / "not.sqlite", "SQLite format 2, but not a database");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((temp / "other.sqlite").c_str(), &db), SQLITE_OK);
  exec(db, "CREATE TABLE planes (id INTEGER);");
  sqlite3_close(db);
  for (const char* name : {"not.sqlite", "other.sqlite", "missing.sqlite"}) {
    CommandResult run = airportdb({"build", (temp / name).string(), (temp / "out").string()});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(temp / "out" / "USA.LUP")) << name;
  }
}

// A file that is no OurAirports database may hold a view that never ends:
// its query stops at the step limit, with a message, instead of running on
// (the CASE keeps SQLite from seeing that no row is from the US).
TEST(DatabaseBuild, StopsAQueryThatRunsPastItsLimit) {
  TempFolder temp;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((temp / "endless.sqlite").c_str(), &db), SQLITE_OK);
  exec(db,
       "CREATE VIEW airports AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
       "SELECT i AS id, 'Nowhere' AS name, 'small_airport' AS type, "
       "CASE WHEN i < 0 THEN 'US' ELSE 'XX' END AS country_code, 0.0 AS latitude, "
       "0.0 AS longitude, 0 AS elevation_ft FROM n;"
       "CREATE TABLE runways (id INTEGER PRIMARY KEY, airport_id INTEGER, length_ft INTEGER, "
       "width_ft INTEGER);"
       "CREATE TABLE runway_ends (id INTEGER PRIMARY KEY, runway_id INTEGER, ident TEXT, latitude_deg REAL, "
       "longitude_deg REAL);");
  sqlite3_close(db);
  const airportdb::SourceFile file = airportdb::read_source_file(temp / "endless.sqlite");
  try {
    airportdb::read_database(file, 1'000'000);
    ADD_FAILURE() << "the query ran to an end";
  } catch (const airportdb::SourceError& error) {
    EXPECT_EQ(std::string(error.what()), file.name +
                                             ": its queries ran past 1 million steps, far more than the "
                                             "OurAirports database takes; not that database");
  }
}

// The pinned OurAirports database (scripts/fetch-airports.sh), named by
// ORVALE_AIRPORTS_DB.
std::optional<fs::path> real_database() {
  const char* path = std::getenv("ORVALE_AIRPORTS_DB");
  if (!path || !*path || !fs::is_regular_file(path)) return std::nullopt;
  return fs::path(path);
}

class RealDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::optional<fs::path> database = real_database();
    if (!database) return;
    folder = new TempFolder;
    // Beside the database, the runways.csv snapshot carried with airportdb.
    build = new CommandResult(airportdb({"build", database->string(), (*folder / "out").string()}));
  }
  static void TearDownTestSuite() {
    delete build;
    delete folder;
    build = nullptr;
    folder = nullptr;
  }
  void SetUp() override {
    if (!build) GTEST_SKIP() << "ORVALE_AIRPORTS_DB does not name the OurAirports database";
    ASSERT_EQ(build->status, 0) << build->err;
  }
  fs::path out() const { return *folder / "out"; }
  static TempFolder* folder;
  static CommandResult* build;
};
TempFolder* RealDatabase::folder = nullptr;
CommandResult* RealDatabase::build = nullptr;

TEST_F(RealDatabase, TavoFindsDenverInternationalAndShowsItsRunways) {
  // Denver's six runways, twelve ends, in the database's order.
  expect_info_window(out(), "Denver International Airport",
                     {{"7  ", "12000 x 150"},
                      {"25 ", "12000 x 150"},
                      {"8  ", "12000 x 150"},
                      {"26 ", "12000 x 150"},
                      {"16R", "16000 x 200"},
                      {"34L", "16000 x 200"},
                      {"16L", "12000 x 150"},
                      {"34R", "12000 x 150"},
                      {"17R", "12000 x 150"},
                      {"35L", "12000 x 150"},
                      {"17L", "12000 x 150"},
                      {"35R", "12000 x 150"}});
}

TEST_F(RealDatabase, TypingDenverInternationalListsIt) {
  TavoScreens run = run_tavo(out(), "Denver International");
  ASSERT_FALSE(run.screens.empty());
  const bios::VideoState& last = run.screens.back();
  EXPECT_EQ(screen_text(last, 8, 13, 30), "  Denver International Airport")
      << platform::page_text(last, last.active_page);
}

TEST_F(RealDatabase, FilesHoldTheUsAirportsInIndexOrder) {
  airportdb::DataFiles data(out());
  std::vector<airportdb::IndexLine> lines = data.all_lines();
  EXPECT_GT(lines.size(), 4000u);
  for (size_t i = 1; i < lines.size(); ++i) {
    uint16_t a = airport_files::bucket_number(lines[i - 1].name);
    uint16_t b = airport_files::bucket_number(lines[i].name);
    ASSERT_TRUE(a < b || (a == b && airport_files::compare_names(lines[i - 1].name, lines[i].name) <= 0))
        << lines[i - 1].name << " / " << lines[i].name;
  }
  CommandResult find = airportdb({"find", out().string(), "Chicago O'Hare", "--json"});
  EXPECT_TRUE(find.out.find("{\"name\": \"Chicago O'Hare International Airport\", \"region\": \"east\"") !=
              std::string::npos)
      << find.out.substr(0, 500);
}

TEST_F(RealDatabase, FindsAirportsByTheirCodes) {
  for (const char* code : {"KJFK", "JFK", "kjfk"}) {
    CommandResult run = airportdb({"find", out().string(), code});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(
        run.out.starts_with("John F. Kennedy International Airport (KJFK, New York, NY)\n"
                            "  Codes: ICAO KJFK, FAA JFK, IATA JFK\n"))
        << run.out.substr(0, 300);
  }
  CommandResult unknown = airportdb({"find", out().string(), "KXQZ"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "airportdb: no airport with code 'KXQZ'\n");

  // Airports of one name are told apart by code and state.
  CommandResult dump = airportdb({"dump", "--json", out().string()});
  const nlohmann::json airports = nlohmann::json::parse(dump.out)["airports"];
  std::set<std::string> jackson;
  for (const nlohmann::json& airport : airports) {
    if (airport["name"] == "Jackson County Airport") {
      jackson.insert(airport["icao"].get<std::string>() + " " + airport["state"].get<std::string>());
    }
  }
  ASSERT_GE(jackson.size(), 5u);
  EXPECT_TRUE(jackson.count("K19A GA")) << *jackson.begin();
}

// Three airports that the database alone put wrong: KECP's runway has no
// ends there, nor has LaGuardia's helipad (closed, left out); Mountain
// View's ends lie ten degrees of longitude off, and are placed at its point.
TEST_F(RealDatabase, FindsAirportsTheDatabaseAloneLeftOutOrMisplaced) {
  const std::optional<airportdb::GridPoint> mountain_view = airportdb::project(36.170278, -82.55625);
  struct Case {
    const char* code;
    std::string shown;
  } cases[] = {
      {"TN54",
       "Mountain View Airport (US-5005, Johnson City, TN)\n"
       "  Codes: ICAO US-5005, FAA TN54, IATA -\n"
       "  N/E Coordinates: " +
           coordinate_text(*airportdb::stored_coordinate(mountain_view->north)) + " N  " +
           coordinate_text(*airportdb::stored_coordinate(mountain_view->east)) +
           " E\n"
           "  Field Elevation: 1500\n"
           "  Runways:         6     1997 x  60\n"
           "                   24    1997 x  60\n"},
      {"KECP",
       "Northwest Florida Beaches International Airport (KECP, Panama City Beach, FL)\n"
       "  Codes: ICAO KECP, FAA ECP, IATA ECP\n"
       "  N/E Coordinates: 12228.8386 N  17405.3230 E\n"
       "  Field Elevation: 69\n"
       "  Runways:         16   10000 x 150\n"
       "                   34   10000 x 150\n"},
      {"LGA",
       "LaGuardia Airport (KLGA, New York, NY)\n"
       "  Codes: ICAO KLGA, FAA LGA, IATA LGA\n"
       "  N/E Coordinates: 17100.7709 N  21159.3816 E\n"
       "  Field Elevation: 21\n"
       "  Runways:         4     7002 x 150\n"
       "                   22    7002 x 150\n"
       "                   13    7002 x 150\n"
       "                   31    7002 x 150\n"},
  };
  for (const Case& c : cases) {
    const CommandResult run = airportdb({"find", out().string(), c.code});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.shown);
  }
  expect_info_window(out(), "Northwest Florida Beaches International Airport",
                     {{"16 ", "10000 x 150"}, {"34 ", "10000 x 150"}});
  expect_info_window(
      out(), "LaGuardia Airport",
      {{"4  ", " 7002 x 150"}, {"22 ", " 7002 x 150"}, {"13 ", " 7002 x 150"}, {"31 ", " 7002 x 150"}});
  // Johnson City's is the fourth Mountain View Airport of tavo's list.
  const TavoScreens run = run_tavo(out(), "Mountain View Airport{Down}{Down}{Down}{Enter}");
  const bios::VideoState& video = run.screens.back();
  EXPECT_EQ(screen_text(video, 6, 19, 23), "Mountain View Airport  ")
      << platform::page_text(video, video.active_page);
  EXPECT_EQ(screen_text(video, 7, 27, 27),
            coordinate_text(*airportdb::stored_coordinate(mountain_view->north)) + " N   " +
                coordinate_text(*airportdb::stored_coordinate(mountain_view->east)) + " E")
      << platform::page_text(video, video.active_page);
  EXPECT_EQ(screen_text(video, 10, 19, 16), "6     1997 x  60");
  EXPECT_EQ(screen_text(video, 11, 19, 16), "24    1997 x  60");
}

// Every airport written has every open runway end of runways.csv that
// reads as a designator (up to 20), and no other: the database's runways
// and ends, and those the file adds, meet without gaps or doubles.
TEST_F(RealDatabase, EveryAirportHasTheOpenRunwayEndsOfRunwaysCsv) {
  std::map<std::string, size_t> ends;  // by the airport's ident
  const airportdb::SourceFile runways = airportdb::carried_runways();
  std::istringstream in(runways.bytes);
  airportdb::CsvTable table(in, {"airport_ident", "closed", "le_ident", "he_ident"});
  while (table.next()) {
    if (table.field("closed") == "1") continue;
    for (const char* column : {"le_ident", "he_ident"}) {
      if (airportdb::designator_byte(table.field(column))) ++ends[table.field("airport_ident")];
    }
  }
  const CommandResult dump = airportdb({"dump", "--json", out().string()});
  ASSERT_EQ(dump.status, 0) << dump.err;
  size_t checked = 0;
  const nlohmann::json airports = nlohmann::json::parse(dump.out)["airports"];
  for (const nlohmann::json& airport : airports) {
    const std::string ident = airport["icao"];
    EXPECT_EQ(airport["runways"].size(), std::min<size_t>(ends[ident], 20)) << ident;
    ++checked;
  }
  EXPECT_GE(checked, 13000u);
}

// What the summary says of the whole data, and what tavo's reading side
// takes at this size: every bucket within one 512-record window, every
// record whole within its data file, at most 20 runways to a record.
TEST_F(RealDatabase, CoversTheUsAirportsWithinWhatTavoReads) {
  const size_t written = std::stoul(build->out.substr(build->out.find(": ") + 2));
  EXPECT_GE(written, 13000u) << build->out;
  EXPECT_NE(build->out.find("Runway ends: "), std::string::npos) << build->out;

  airportdb::DataFiles data(out());
  const std::vector<airportdb::IndexLine> lines = data.all_lines();
  EXPECT_EQ(lines.size(), written);
  std::map<uint16_t, size_t> bucket_sizes;
  for (const airportdb::IndexLine& line : lines) ++bucket_sizes[airport_files::bucket_number(line.name)];
  for (const auto& [bucket, size] : bucket_sizes) EXPECT_LE(size, 512u) << "bucket " << bucket;
  const std::string east = testing_support::read_file(out() / "EAST.APD");
  const std::string west = testing_support::read_file(out() / "WEST.APD");
  for (const airportdb::IndexLine& line : lines) {
    const std::string& file = line.region == 0 ? east : west;
    ASSERT_LT(line.offset, file.size()) << line.name;
    const size_t count = static_cast<unsigned char>(file[line.offset]);
    EXPECT_GE(count, 1u) << line.name;
    EXPECT_LE(count, 20u) << line.name;
    EXPECT_LE(line.offset + 17 + 21 * count, file.size()) << line.name;
  }
}

}  // namespace

}  // namespace airportdb_test
