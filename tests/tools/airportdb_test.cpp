// airportdb: the CSV reader, names in CP437, runway designators, the grid,
// the files built from a small CSV fixture byte by byte, find and dump, the
// command line, and whole runs of tavo over the built files. The database
// has tests of its own (airportdb_database_test.cpp).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/machine.h"
#include "platform/scripted_frontend.h"
#include "reference/airport.h"
#include "reference/tavo.h"
#include "tests/support/sandbox.h"
#include "tests/tools/airportdb_test_support.h"
#include "tools/airportdb/catalog.h"
#include "tools/airportdb/commands.h"
#include "tools/airportdb/codes.h"
#include "tools/airportdb/csv_reader.h"
#include "tools/airportdb/data_files.h"
#include "tools/airportdb/grid.h"
#include "tools/airportdb/names.h"
#include "version.h"

using namespace reference;

namespace airportdb_test {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// Runs the command inside the test process, with string streams in place of the standard ones, so
// a case can check status, output and messages separately.
CommandResult airportdb(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // Inside this function of the same name the qualified call still reaches the tool: a name before
  // :: is looked up among namespaces and types only, never functions.
  int status = airportdb::run(args, out, err);
  return {status, out.str(), err.str()};
}

// ---- CSV ----

using Records = std::vector<std::vector<std::string>>;

// Collects records until next_record returns an empty optional. A CsvError thrown on the way
// passes straight through to the caller, and RefusesBrokenQuoting relies on that.
Records read_all(const std::string& text) {
  std::istringstream in(text);
  airportdb::CsvReader reader(in);
  Records records;
  while (auto record = reader.next_record()) records.push_back(*record);
  return records;
}

// Covers both line ends, a last line without one, doubled quotes, and line breaks inside quotes.
// Empty input must give no record at all, which differs from ",,\n", one record of three empty
// fields.
TEST(CsvReader, ReadsPlainAndQuotedFields) {
  struct Case {
    const char* text;
    Records expected;
  } cases[] = {
      {"a,b,c\n", {{"a", "b", "c"}}},
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b", {{"a", "b"}}},  // no line end at the end of the file
      {"\"x, y\",z\n", {{"x, y", "z"}}},
      {"\"Fly \"\"N\"\" K\",2\n", {{"Fly \"N\" K", "2"}}},
      {"\"two\nlines\",3\n", {{"two\nlines", "3"}}},
      {",,\n", {{"", "", ""}}},
      {"\"\",x\n", {{"", "x"}}},
      {"a\"b,c\n", {{"a\"b", "c"}}},  // a quote inside an unquoted field is kept
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(c.text), c.expected) << c.text;
}

// Two ways for quoting to go wrong: the input ends while a field is still open, or text follows a
// closing quote before the next comma. The loose quote in a"b is no error, as the case in the test
// above shows.
TEST(CsvReader, RefusesBrokenQuoting) {
  for (const char* text : {"\"never closed,1\n", "\"closed\"x,1\n"}) {
    EXPECT_THROW(read_all(text), airportdb::CsvError) << text;
  }
}

TEST(CsvReader, CountsLinesOfRecordsThatSpanLines) {
  std::istringstream in("h\n\"a\nb\"\nc\n");
  airportdb::CsvReader reader(in);
  reader.next_record();
  EXPECT_EQ(reader.line(), 1);
  reader.next_record();
  EXPECT_EQ(reader.line(), 2);
  reader.next_record();
  EXPECT_EQ(reader.line(), 4);
}

TEST(CsvTable, FindsColumnsByNameAndPassesOverBlankLines) {
  // The input opens with a UTF-8 byte order mark. Were it left on the header, the first column
  // would not match "id" and the constructor would throw, as it does below for a missing column.
  std::istringstream in("\xEF\xBB\xBFid,name\n1,One\n\n2\n");
  airportdb::CsvTable table(in, {"id", "name"});
  // The constructor has already taken the header, so the first next() lands on the row "1,One".
  ASSERT_TRUE(table.next());
  EXPECT_EQ(table.field("id"), "1");
  EXPECT_EQ(table.field("name"), "One");
  ASSERT_TRUE(table.next());
  EXPECT_EQ(table.field("id"), "2");
  EXPECT_EQ(table.field("name"), "");  // a short record
  EXPECT_FALSE(table.next());

  // A wanted column that the header lacks is refused while the table is constructed, before any
  // row is read.
  std::istringstream missing("id,title\n");
  EXPECT_THROW(airportdb::CsvTable(missing, {"id", "name"}), airportdb::CsvError);
}

// ---- Names ----

TEST(Names, BecomeCp437WithTransliteration) {
  struct Case {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"Denver International Airport", "Denver International Airport"},
      {"Do\u00f1a Ana",
       "Do\xA4"
       "a Ana"},  // n with tilde has a code
      {"K\u00f6ln",
       "K\x94"
       "ln"},                                           // o with diaeresis: 0x94
      {"Brooksville\u2013Tampa", "Brooksville-Tampa"},  // en dash
      {"K\u0101ne\u02bbohe", "Kane'ohe"},               // macron, okina
      {"\u201cQuoted\u201d \u2018x\u2019", "\"Quoted\" 'x'"},
      {"\u00d8rsta", "Orsta"},
      {"Tab\there", "Tab here"},  // control characters become blanks
      {"\u6771\u4eac", "??"},     // no code and no transliteration
      {"bad \xC3 byte", "bad ? byte"},
      {"\xE2\x82", "??"},  // a sequence cut short
      {"\xC0\xAF", "??"},  // an overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(airportdb::utf8_to_cp437(c.utf8), c.cp437) << c.utf8;
}

// The limit counts CP437 bytes after conversion, not characters of the source. In the last check
// 30 letters and eight ellipses are 38 characters, yet the result has to fill 50 bytes, so cutting
// before the conversion would fail it.
TEST(Names, AreTrimmedAndCutToFiftyBytes) {
  EXPECT_EQ(airportdb::airport_name("  Padded Field  "), "Padded Field");
  EXPECT_EQ(airportdb::airport_name("Baltimore/Washington International Thurgood Marshall Airport"),
            "Baltimore/Washington International Thurgood Marsha");
  // A cut that ends in a blank loses it.
  std::string name = std::string(49, 'x') + " yz";
  // The name is 49 letters, a blank and "yz". The cut at 50 keeps the blank as its last byte, and
  // trimming after the cut brings the result down to 49.
  EXPECT_EQ(airportdb::airport_name(name), std::string(49, 'x'));
  // Transliteration that grows a name still keeps it to 50 bytes.
  EXPECT_EQ(airportdb::airport_name(std::string(30, 'a') + "\u2026\u2026\u2026\u2026\u2026\u2026\u2026\u2026")
                .size(),
            50u);
}

TEST(Names, ComeBackAsUtf8) {
  // The literal is split because a hex escape takes in every hex digit that follows it: written in
  // one piece, \xA4a would be read as a single escape.
  EXPECT_EQ(airportdb::cp437_to_utf8("Do\xA4"
                                     "a"),
            "Do\u00f1a");
  // Going there and back works only for characters that have a CP437 code of their own, as these
  // two do. A transliterated one, such as an en dash turned into a hyphen, could not be restored.
  EXPECT_EQ(airportdb::cp437_to_utf8(airportdb::utf8_to_cp437("Caf\u00e9 \u00c5")), "Caf\u00e9 \u00c5");
}

// ---- Designators ----

TEST(Designators, IdentsBecomeBytes) {
  // The byte holds the runway number in its low six bits and the side in the top two: 0x40 for L,
  // 0x80 for R, 0xC0 for C. So 27R is 0x80 + 0x1B = 0x9B. Other letters after a number are dropped
  // (22W is 0x16). Compass points become tens of degrees with halves rounded up: NE is 45 degrees,
  // so 4.5 becomes 5.
  struct Case {
    const char* ident;
    int byte;  // -1: no runway
  } cases[] = {
      {"09", 0x09},  {"9", 0x09},   {"27", 0x1B},    {"09L", 0x49}, {"27R", 0x9B}, {"18C", 0xD2},
      {"3R", 0x83},  {"01C", 0xC1}, {"36", 0x24},    {"36L", 0x64}, {"1l", 0x41},  {"22W", 0x16},
      {"34S", 0x22}, {"N", 36},     {"NE", 5},       {"E", 9},      {"SE", 14},    {"S", 18},
      {"SW", 23},    {"W", 27},     {"NW", 32},      {"H1", -1},    {"0", -1},     {"00", -1},
      {"37", -1},    {"009", -1},   {"18L/36R", -1}, {"", -1},      {"ALL", -1},   {"9-", -1},
  };
  for (const Case& c : cases) {
    std::optional<uint8_t> byte = airportdb::designator_byte(c.ident);
    if (c.byte < 0) {
      EXPECT_FALSE(byte) << c.ident;
    } else {
      // Compares optionals rather than dereferencing, so an ident that is wrongly refused shows up
      // as a plain mismatch.
      EXPECT_EQ(byte, std::optional<uint8_t>(c.byte)) << c.ident;
    }
  }
}

// Ties the encoder in the tool to the decoder in tavo: 36 numbers with four endings each, 144
// idents, must survive the trip. A change to the byte's layout on one side alone fails here.
TEST(Designators, EveryRunwayReadsBackAsItsIdentInTavo) {
  for (int number = 1; number <= 36; ++number) {
    for (const char* letter : {"", "L", "R", "C"}) {
      std::string ident = std::to_string(number) + letter;
      std::optional<uint8_t> byte = airportdb::designator_byte(ident);
      ASSERT_TRUE(byte) << ident;
      // Three characters with no terminating zero, so the string made from them below needs its
      // length given.
      char shown[3];
      runway_designator(*byte, shown);
      std::string expected = ident;
      // tavo pads with blanks on the right and shows no leading zero: "7" is expected as "7" and
      // two blanks, while "36L" already fills the field.
      expected.resize(3, ' ');
      EXPECT_EQ(std::string(shown, 3), expected) << ident;
    }
  }
}

// ---- Where runway ends are placed ----

// A one-runway airport at 36.17 N 82.55 W whose 2000 ft runway (609.6 m;
// trusted within 2609.6 m) has ends at the given distances due north of
// the airport's point, or no position at all.
struct PlacedEnd {
  // One position of the runway end and what the catalog should do with it. The limit is the
  // runway's length plus 2000 m, 609.6 + 2000 = 2609.6, and the cases at 2609 and 2611 m sit on
  // either side of it.
  const char* what;
  std::optional<double> metres_north;  // nullopt: no position
  bool at_own_position;
};

TEST(RunwayEnds, OnesTooFarFromTheirAirportArePlacedAtItsPoint) {
  constexpr double kLatitude = 36.170278, kLongitude = -82.55625;
  // Length of a degree of latitude on a sphere of this radius, about 111195 m. The ends lie due
  // north, so distance turns into latitude by one division: 2609 m is about 0.02346 degrees.
  constexpr double kMetresPerDegree = 6371008.8 * std::numbers::pi / 180;
  const PlacedEnd cases[] = {
      {"at the point", 0.0, true},
      {"just inside", 2609.0, true},
      {"just outside", 2611.0, false},
      // Mountain View's ends in the database: ten degrees of longitude off.
      {"897 km off", 897000.0, false},
      {"no position", std::nullopt, false},
  };
  for (const PlacedEnd& c : cases) {
    SCOPED_TRACE(c.what);
    airportdb::SourceAirport source;
    source.name = "Mountain View Airport";
    source.type = "small_airport";
    source.country = "US";
    source.latitude = kLatitude;
    source.longitude = kLongitude;
    // In order: id, length and width in feet, then the ends. The single end has no position until
    // the case gives it one, so the nullopt case runs with it unset.
    airportdb::SourceRunway runway{1, 2000, 60, {{"6", std::nullopt, std::nullopt}}};
    if (c.metres_north) {
      runway.ends[0].latitude = kLatitude + *c.metres_north / kMetresPerDegree;
      runway.ends[0].longitude = kLongitude;
    }
    source.runways = {runway};
    airportdb::BuildCounts counts;
    const std::vector<airport_files::Airport> built = airportdb::catalog({source}, counts);
    // Fatal checks, because the lines below index the first airport and its first runway.
    ASSERT_EQ(built.size(), 1u);
    ASSERT_EQ(built[0].runways.size(), 1u);
    // The end's latitude is dereferenced only when the case expects its own position, and those
    // cases set one. The longitude is the same either way, so latitude alone tells the two
    // outcomes apart.
    const double placed_latitude = c.at_own_position ? *runway.ends[0].latitude : kLatitude;
    const std::optional<airportdb::GridPoint> point = airportdb::project(placed_latitude, kLongitude);
    EXPECT_EQ(built[0].runways[0].north, airportdb::stored_coordinate(point->north));
    EXPECT_EQ(built[0].runways[0].east, airportdb::stored_coordinate(point->east));
    // An end falls into exactly one of the three counters that follow: placed at its own position,
    // without a position, or with one too far away to be trusted. The airport has a single end, so
    // its count of untrusted airports equals that of untrusted ends.
    EXPECT_EQ(counts.ends, 1u);
    EXPECT_EQ(counts.ends_at_threshold, c.at_own_position ? 1u : 0u);
    EXPECT_EQ(counts.ends_unplaced, c.metres_north ? 0u : 1u);
    EXPECT_EQ(counts.ends_untrusted, c.metres_north && !c.at_own_position ? 1u : 0u);
    EXPECT_EQ(counts.airports_untrusted, counts.ends_untrusted);
  }
}

// ---- runways.csv beside the database ----

TEST(RunwayMerge, FillsInWhatTheDatabaseLacks) {
  // Makes an airport with just an ident and runways. The ident must equal the airport_ident column
  // of the CSV text below, since that is what joins the two sources.
  const auto airport = [](const char* ident, std::vector<airportdb::SourceRunway> runways) {
    airportdb::SourceAirport source;
    source.icao = ident;
    source.runways = std::move(runways);
    return source;
  };
  std::vector<airportdb::SourceAirport> airports = {
      // LaGuardia: two runways with their ends, a helipad without, and a
      // runway that has since closed.
      airport("KLGA", {{243692, 7002, 150, {{"04", 40.769, -73.884}, {"22", 40.785, -73.870}}},
                       {333613, 60, 60, {}},
                       {243694, 5000, 100, {{"09", 40.77, -73.88}}}}),
      // Northwest Florida Beaches: its runway without ends.
      airport("KECP", {{271045, 10000, 150, {}}}),
      // Likely Airport, whose runway has its high end only (the low end
      // has no heading, which the database requires).
      airport("A26", {{257350, 2850, 40, {{"27", 41.1851, -120.9499}}}}),
      // Bend, its low end by its old number: each side once, the
      // database's own where it has it.
      airport("KBDN", {{251721, 5201, 75, {{"16", 44.1017, -121.2, airportdb::EndSide::kLow}}}}),
  };
  // Rows use the runway ids of the airports above where the runway is known. Their positions
  // differ on purpose where the database has one of its own, so the result shows whose value was
  // kept.
  const std::string csv =
      "\"id\",\"airport_ref\",\"airport_ident\",\"length_ft\",\"width_ft\",\"surface\",\"lighted\","
      "\"closed\","
      "\"le_ident\",\"le_latitude_deg\",\"le_longitude_deg\",\"le_elevation_ft\",\"le_heading_degT\","
      "\"le_displaced_threshold_ft\",\"he_ident\",\"he_latitude_deg\",\"he_longitude_deg\",\"he_elevation_"
      "ft\","
      "\"he_heading_degT\",\"he_displaced_threshold_ft\"\n"
      // Known with ends: the database's stay, positions included ("4" is
      // its "04").
      "243692,3643,\"KLGA\",7002,150,\"ASP\",1,0,\"4\",40.0,-73.0,22,32,,\"22\",40.1,-73.1,13,212,\n"
      "333613,3643,\"KLGA\",60,60,\"ASP\",0,0,\"H1\",,,,,,\"H1\",,,,,\n"
      "243694,3643,\"KLGA\",5000,100,\"ASP\",0,1,\"09\",,,,,,\"27\",,,,,\n"
      "271045,46530,\"KECP\",10000,150,\"CON\",1,0,\"16\",,,,,,\"34\",,,,,\n"
      "257350,16075,\"A26\",2850,40,\"ASPH-P\",0,0,\"09\",41.1879,-120.9589,,,,\"27\",41.0,-120.0,,313,286\n"
      "251721,16497,\"KBDN\",5201,75,\"ASPH-E\",0,0,\"17\",44.1017,-121.2,3403,180,,\"35\",44.0874,-121.2,"
      "3460,,\n"
      // New: one open, one closed, one of an airport the database has not.
      "900001,46530,\"KECP\",3000,75,\"TURF\",0,0,\"5\",30.35,-85.79,,,,\"23\",,,,,\n"
      "900002,46530,\"KECP\",2000,50,\"TURF\",0,1,\"14\",,,,,,\"32\",,,,,\n"
      "900003,99999,\"XXXX\",2000,50,\"TURF\",0,0,\"1\",,,,,,\"19\",,,,,\n";
  // Changes the airports in place and returns only counts, so the lists are examined afterwards
  // through idents().
  const airportdb::RunwayMerge merge = airportdb::add_runways(airports, {"runways.csv", csv});
  EXPECT_EQ(merge.ends_added, 6u);  // the helipad's two, KECP's 16 and 34, Likely's 09, Bend's 35
  // Only 900001 counts. 900002 is closed, and 900003 belongs to an airport that is not in the list
  // and must not create one.
  EXPECT_EQ(merge.runways_added, 1u);
  // Only 243694 counts, as it was in the database and the CSV marks it closed. 900002 is closed
  // too but was never there to remove.
  EXPECT_EQ(merge.closed_removed, 1u);

  // Writes each runway as its id and its ends, with the start of the latitude where there is one,
  // so that order, idents and the origin of positions are compared in a single string.
  const auto idents = [](const airportdb::SourceAirport& source) {
    std::vector<std::string> texts;
    for (const airportdb::SourceRunway& runway : source.runways) {
      std::string text = std::to_string(runway.id) + ":";
      for (const airportdb::RunwayEnd& end : runway.ends) {
        // std::to_string gives six decimals and the first six characters are kept, which cuts
        // rather than rounds: 41.1879 becomes "41.187". For these two-digit northern latitudes
        // that leaves three decimals.
        text += " " + end.ident + (end.latitude ? "@" + std::to_string(*end.latitude).substr(0, 6) : "");
      }
      texts.push_back(text);
    }
    return texts;
  };
  // End 04 keeps 40.769 although the CSV calls it "4" and puts it at 40.0. Had "4" and "04" not
  // been taken as the same end, a third one would appear. The helipad gets both its H1 ends
  // although they share an ident.
  EXPECT_EQ(idents(airports[0]), (std::vector<std::string>{"243692: 04@40.769 22@40.785", "333613: H1 H1"}));
  EXPECT_EQ(idents(airports[1]), (std::vector<std::string>{"271045: 16 34", "900001: 5@30.350 23"}));
  // The low end is put in front of the high end that was already there, and 27 stays at the
  // database's 41.185 rather than the CSV's 41.0.
  EXPECT_EQ(idents(airports[2]), (std::vector<std::string>{"257350: 09@41.187 27@41.185"}));
  // The CSV names the low end 17, but the database end is marked as the low side, so the two count
  // as one end and the old ident 16 stays. Matching by ident alone would leave three ends on this
  // runway.
  EXPECT_EQ(idents(airports[3]), (std::vector<std::string>{"251721: 16@44.101 35@44.087"}));
  // A runway that comes from the CSV alone brings its length and width along with its ends.
  EXPECT_EQ(airports[1].runways[1].length_ft, 3000);
  EXPECT_EQ(airports[1].runways[1].width_ft, 75);
}

// ---- The grid ----

struct ProjCase {
  // A position in degrees and the same point in metres from the grid's centre at 40 N 88.5 W,
  // which the first row pins at zero.
  double latitude, longitude;
  double east_m, north_m;  // cs2cs of PROJ 9.1.1 (see fixtures/README.md)
};
const ProjCase kProjCases[] = {
    {40.0, -88.5, 0.0, 0.0},
    {39.8409004211426, -104.726997375488, -1374102.604668, 105440.101360},
    {38.9238014221191, -77.4364013671875, 951836.445482, -60823.051213},
    {28.4759006500244, -82.4705963134766, 596473.895075, -1258054.862752},
    {47.899600982666, -92.5574035644531, -305374.477488, 883738.658104},
    {52.71620178, 174.0919952, -5530105.811716, 4705512.045253},
};

TEST(Grid, MatchesProjLambertConformalConic) {
  for (const ProjCase& c : kProjCases) {
    std::optional<airportdb::GridPoint> point = airportdb::project(c.latitude, c.longitude);
    ASSERT_TRUE(point) << c.latitude << " " << c.longitude;
    // The grid's unit is 256 m, so the result is scaled to metres first. The tolerance of 0.001 is
    // then a millimetre, finer than the stored step of 256 / 65536 m, about 4 mm.
    EXPECT_NEAR(point->east * 256.0, c.east_m, 0.001) << c.latitude << " " << c.longitude;
    EXPECT_NEAR(point->north * 256.0, c.north_m, 0.001) << c.latitude << " " << c.longitude;
  }
}

TEST(Grid, IsSymmetricAboutTheCentralMeridianAndTrueOnItsParallels) {
  // Points equally far on both sides of 88.5 W must mirror each other: opposite east values and
  // equal north values.
  for (double offset : {1.0, 10.0, 30.0}) {
    auto west = airportdb::project(35.0, -88.5 - offset);
    auto east = airportdb::project(35.0, -88.5 + offset);
    ASSERT_TRUE(west && east);
    EXPECT_NEAR(west->east, -east->east, 1e-6);
    EXPECT_NEAR(west->north, east->north, 1e-6);
  }
  // A degree of longitude along a standard parallel is as long on the grid
  // as on the ellipsoid there (scale factor 1).
  for (double parallel : {33.0, 45.0}) {
    auto a = airportdb::project(parallel, -88.5);
    // A step of 0.001 degrees is short enough, around 90 m, that the straight line on the grid and
    // the arc along the parallel differ by far less than the tolerance.
    auto b = airportdb::project(parallel, -88.5 + 0.001);
    ASSERT_TRUE(a && b);
    double grid_m = std::hypot(b->east - a->east, b->north - a->north) * 256.0;
    double phi = parallel * std::numbers::pi / 180.0;
    double e2 = 0.0066943799901413165;
    // Length of that step on the ellipsoid: the radius of the parallel, a cos(phi) / sqrt(1 - e2
    // sin(phi)^2), times the angle in radians.
    double ellipsoid_m = 6378137.0 * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi)) *
                         0.001 * std::numbers::pi / 180.0;
    EXPECT_NEAR(grid_m / ellipsoid_m, 1.0, 1e-6) << parallel;
  }
  // On a cone that opens over the northern hemisphere the south pole lies infinitely far away, so
  // there is no point to return. A latitude that is not a number gives no point either, instead of
  // spreading into the files.
  EXPECT_FALSE(airportdb::project(-90.0, 0.0));
  EXPECT_FALSE(airportdb::project(NAN, 0.0));
}

TEST(Grid, StoresSixteenDotSixteenFixedPoint) {
  // The upper 16 bits hold the whole part, signed, and the lower 16 a fraction that counts upward
  // from it, so -0.5 is -1 plus 0x8000. A fraction that rounds to 65532 or more is carried into
  // the whole part. Where the whole part no longer fits in 16 bits the result is empty; it never
  // wraps.
  struct Case {
    double units;
    std::optional<uint32_t> stored;
  } cases[] = {
      {0.0, 0x00000000},
      {1.5, 0x00018000},
      {-0.5, 0xFFFF8000},  // whole part -1, fraction one half
      {-1.0, 0xFFFF0000},
      {616.0, 0x02680000},
      {2.0 + 65531.0 / 65536, 0x0002FFFB},  // still shows 9999
      {2.0 + 65532.0 / 65536, 0x00030000},  // would show 10000: carried
      {-1.0 + 65535.4 / 65536, 0x00000000},
      {32767.0 + 65531.0 / 65536, 0x7FFFFFFB},
      {32767.0 + 65532.0 / 65536, std::nullopt},  // the carry leaves the 16 bits
      {-32768.0, 0x80000000},
      {-32768.5, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(airportdb::stored_coordinate(c.units), c.stored) << c.units;
}

// Region 0 is the east file and 1 the west file. Comparing with -100 alone is not enough: 174.1 E
// belongs to the west, as it is reached across the 180th meridian, while 91.0 E stays in the east.
TEST(Grid, SplitsEastAndWestAtOneHundredWest) {
  struct Case {
    double longitude;
    uint8_t region;
  } cases[] = {
      {-88.5, 0},  {-99.99, 0}, {-100.01, 1}, {-104.67, 1}, {-67.0, 0},
      {-157.9, 1}, {174.1, 1},  {-179.9, 1},  {91.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(airportdb::region_of(c.longitude), c.region) << c.longitude;
}

// ---- The files from the CSV fixture ----

std::vector<ExpectedRunway> many_runways() {
  // Eleven runways 01/19 ... 11/29 without positions, at the grid's centre
  // (the airport's position); the twenty-first and twenty-second ends are
  // left out.
  std::vector<ExpectedRunway> runways;
  // Stops at ten runways because an airport record takes at most twenty ends. Runway k is 1000 +
  // 100k feet long, from 1100 to 2000, so an end in the wrong place shows in its length.
  for (int k = 1; k <= 10; ++k) {
    int16_t length = static_cast<int16_t>(1000 + 100 * k);
    runways.push_back({static_cast<uint8_t>(k), 0, 0, length, 50});
    // The opposite end of runway k points 180 degrees the other way, hence k + 18. Both ends
    // follow each other, which is the order of the entries in the record.
    runways.push_back({static_cast<uint8_t>(k + 18), 0, 0, length, 50});
  }
  return runways;
}

// tests/tools/fixtures in index order: by bucket (36 x the first
// character's code + the second's; digits 0-9, letters 10-35), then by name
// without regard to case. Left out: the Canadian airport, the closed one,
// the heliport, the airport without runways and "[Duplicate] ...", whose
// "[" no bucket holds.
const std::vector<ExpectedAirport> kFixtureAirports = {
    {"Baltimore/Washington International Thurgood Marsha",
     11 * 36 + 10,
     0,
     146,
     {{0x8F, 1012639.924335, -24014.181356, 9501, 150},    // 15R
      {0x61, 1014613.893510, -26116.322519, 9501, 150}}},  // 33L
    // Water runways N and S without positions: at the base's position; no
    // width and no elevation in the file read as 0.
    {"Barnes Seaplane Base",
     11 * 36 + 10,
     0,
     0,
     {{36, -305374.477488, 883738.658104, 5000, 0}, {18, -305374.477488, 883738.658104, 5000, 0}}},
    {"Brooksville-Tampa Bay Regional Airport",
     11 * 36 + 27,
     0,
     76,
     {{9, 596473.895075, -1258054.862752, 7001, 150}, {27, 598626.314099, -1257900.445540, 7001, 150}}},
    // "Dekalb" sorts before "DeKalb" by the next letter, not by the case.
    // Its helipad H1 is no runway.
    {"Dekalb Peachtree Airport",
     13 * 36 + 14,
     0,
     1003,
     {{0x83, 387546.842248, -668562.732763, 6001, 100},    // 3R
      {0x55, 388105.244531, -666829.397928, 6001, 100}}},  // 21L
    // Runway 09/27 is closed.
    {"DeKalb Taylor Municipal Airport",
     13 * 36 + 14,
     0,
     914,
     {{2, -17097.174708, 212986.816236, 7026, 100}, {20, -16365.474379, 215053.439503, 7026, 100}}},
    {"Denver International Airport",
     13 * 36 + 14,
     1,
     5431,
     {{7, -1374102.604668, 105440.101360, 12000, 150},
      {25, -1370504.010198, 104768.789488, 12000, 150},
      {0x90, -1370430.676579, 110938.848898, 16000, 200},    // 16R
      {0x62, -1371373.959695, 106182.205716, 16000, 200},    // 34L
      {0x51, -1366426.922603, 106762.888238, 12000, 150},    // 17L
      {0xA3, -1367154.608887, 103190.795640, 12000, 150}}},  // 35R
    {"Do\xA4"
     "a Ana County International Jetport",
     13 * 36 + 24,
     1,
     4112,
     {{10, -1715791.351245, -724957.807176, 9550, 100}, {28, -1713567.610266, -726395.803163, 9550, 100}}},
    // Beyond 180 degrees: west of the centre, in the west file.
    {"Eareckson Air Station",
     14 * 36 + 10,
     1,
     95,
     {{10, -5530105.811716, 4705512.045253, 10004, 150}, {28, -5529481.223227, 4702458.313335, 10004, 150}}},
    // Runway end 28 has no position: the airport's.
    {"Fly \"N\" K Airport",
     15 * 36 + 21,
     0,
     400,
     {{10, -300568.242722, -522851.898280, 3009, 60}, {28, -300128.447967, -522989.499164, 3009, 60}}},
    {"Many Runways Field", 22 * 36 + 10, 0, 700, many_runways()},
    {"Washington Dulles International Airport",
     32 * 36 + 10,
     0,
     312,
     {{0x81, 951836.445482, -60823.051213, 11500, 150},  // 01R
      {0x53, 951448.700806, -57366.916554, 11500, 150},  // 19L
      {0xC1, 949628.570022, -59391.421593, 11500, 150},  // 01C
      {0xD3, 949250.141359, -55933.727180, 11500, 150},  // 19C
      {12, 946946.513124, -59195.262073, 10501, 150},
      {30, 950035.837431, -59953.110772, 10501, 150}}},
};

// Metres from the centre as a stored coordinate: 65536ths of 256 m.
uint32_t stored(double metres) {
  // The scale comes to 256 steps a metre. This conversion is deliberately simpler than
  // stored_coordinate and leaves out the carry, so the check below it fails for any fixture value
  // that would need one.
  int64_t value = std::llround(metres / 256.0 * 65536.0);
  EXPECT_LT(value & 0xFFFF, 65532) << "a fraction that needs the carry";
  // Passing through int32_t keeps negative values in two's complement: -1374102.6 m is -5367.5883
  // units, stored as whole part -5368 and fraction 0.4117.
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// Writes the three files from the expected list without using the builder, so a mistake there
// cannot hide in the expectation. The list must already be in index order, because the bucket
// table and the offsets follow from the position in it.
ExpectedFiles expected_files(const std::vector<ExpectedAirport>& airports) {
  ExpectedFiles files;
  // One entry for each pair of 36 possible characters, 36 x 36 = 1296. At four bytes each the
  // table takes 5184 bytes, which is where the first index record starts.
  std::vector<uint32_t> table(1296, 0);
  std::string records;
  for (size_t i = 0; i < airports.size(); ++i) {
    const ExpectedAirport& airport = airports[i];
    std::string& data = airport.region == 0 ? files.east : files.west;
    // An index record is 1 + 4 + 3 + 50 = 58 bytes, so the airport at position 3 has its record at
    // 5184 + 174 = 5358.
    uint32_t record_offset = 5184 + 58 * static_cast<uint32_t>(i);
    // A bucket points at its first airport only, and later ones of the same bucket leave the entry
    // alone. Zero can mark an empty bucket because no record can start inside the table.
    if (table[airport.bucket] == 0) table[airport.bucket] = record_offset;
    // Index record: region, the record's offset, three unused bytes, the
    // name padded with blanks to 50 bytes.
    records += static_cast<char>(airport.region);
    // Must come before anything of this airport is added to data: the size at this point is the
    // offset at which its record will begin. Offsets count within the region's own file, so each
    // file has a record at 0.
    platform::append_le32(records, static_cast<uint32_t>(data.size()));
    records += std::string(3, '\0');
    std::string name = airport.name;
    // Relies on the expected name being at most 50 bytes; a longer one would be cut here without a
    // word.
    name.resize(50, ' ');
    records += name;
    // Airport record: count, two unused bytes, elevation, twelve unused
    // bytes, then the runway entries: designator, east, north, two unused,
    // length, width, six unused.
    data += static_cast<char>(airport.runways.size());
    data += std::string(2, '\0');
    platform::append_le16(data, static_cast<uint16_t>(airport.elevation));
    data += std::string(12, '\0');
    for (const ExpectedRunway& runway : airport.runways) {
      data += static_cast<char>(runway.designator);
      platform::append_le32(data, stored(runway.east_m));
      platform::append_le32(data, stored(runway.north_m));
      data += std::string(2, '\0');
      platform::append_le16(data, static_cast<uint16_t>(runway.length));
      platform::append_le16(data, static_cast<uint16_t>(runway.width));
      data += std::string(6, '\0');
    }
  }
  // The table can be written only after the loop has filled it, but it stands in front of the
  // records in the file; that is why they are gathered in a string of their own.
  for (uint32_t entry : table) platform::append_le32(files.lup, entry);
  files.lup += records;
  return files;
}

// Where two files first differ, for a failure that says where to look.
std::string first_difference(const std::string& actual, const std::string& expected) {
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // Equal only when both strings ran out together. If one is the beginning of the other, the
  // offset is the length of the shorter and the sizes in the message tell which one it is.
  if (at == actual.size() && at == expected.size()) return "equal";
  std::ostringstream text;
  text << "first difference at byte " << at << " (sizes " << actual.size() << " and " << expected.size()
       << ")";
  return text.str();
}

// Compares the text "equal" instead of the files themselves, so a failure prints an offset and not
// kilobytes of binary data.
void expect_files(const fs::path& folder, const ExpectedFiles& expected) {
  EXPECT_EQ(first_difference(read_file(folder / "USA.LUP"), expected.lup), "equal") << "USA.LUP";
  EXPECT_EQ(first_difference(read_file(folder / "EAST.APD"), expected.east), "equal") << "EAST.APD";
  EXPECT_EQ(first_difference(read_file(folder / "WEST.APD"), expected.west), "equal") << "WEST.APD";
}

// Builds the CSV fixture into a fresh temporary folder for each test. Tests may therefore delete,
// rename or overwrite the built files without touching one another.
class FixtureBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    CommandResult run = airportdb({"build", (kFixtures / "airports.csv").string(),
                                   (kFixtures / "runways.csv").string(), (temp / "out").string()});
    // A fatal failure in SetUp keeps the test body from running, so the tests can take it that a
    // complete build is there.
    ASSERT_EQ(run.status, 0) << run.err;
    built = run;
  }
  fs::path out() const { return temp / "out"; }
  TempFolder temp;
  CommandResult built;
};

TEST_F(FixtureBuild, EveryByteIsExplained) {
  ExpectedFiles expected = expected_files(kFixtureAirports);
  // Sizes: the bucket table, 11 index records; east 8 records with 2, 2, 2,
  // 2, 2, 2, 20 and 6 runways, west 3 with 6, 2 and 2.
  EXPECT_EQ(expected.lup.size(), 5184u + 11 * 58);
  // East is 8 x 17 + 21 x 38 = 934 bytes and west 3 x 17 + 21 x 10 = 261. Checking the
  // expectation's own sizes first catches a slip in the list before it is blamed on the builder.
  EXPECT_EQ(expected.east.size(), 8 * 17 + 21 * (6 * 2 + 20 + 6u));
  EXPECT_EQ(expected.west.size(), 3 * 17 + 21 * 10u);
  expect_files(out(), expected);
}

// The counts belong to particular rows of the fixture, and the two ends past the twentieth are
// those of the eleventh runway of Many Runways Field. A row added to the fixture changes these
// numbers as well as the expected list.
TEST_F(FixtureBuild, ReportsWhatItPassedOver) {
  EXPECT_NE(built.out.find("11 airports, 8 east and 3 west of 100 W."), std::string::npos) << built.out;
  EXPECT_NE(built.out.find(
                "2 closed, heliports or balloon ports; 1 without a runway end to show; 1 without a usable "
                "name; 0 off the grid; 2 runway ends past the twentieth, of 1 airport."),
            std::string::npos)
      << built.out;
}

// The tool tells the two CSV files apart by what they hold, not by their place on the command
// line, so swapping them must change nothing in the data files.
TEST_F(FixtureBuild, SourcesInEitherOrderGiveTheSameFiles) {
  CommandResult run = airportdb({"build", (kFixtures / "runways.csv").string(),
                                 (kFixtures / "airports.csv").string(), (temp / "again").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"USA.LUP", "EAST.APD", "WEST.APD"}) {
    EXPECT_EQ(read_file(temp / "again" / name), read_file(out() / name)) << name;
  }
}

// ---- Broken sources ----

TEST(BuildErrors, AreReportedPlainlyWithAFailingStatus) {
  TempFolder temp;
  std::string airports = read_file(kFixtures / "airports.csv");
  std::string runways = read_file(kFixtures / "runways.csv");
  write_file(temp / "airports.csv", airports);
  write_file(temp / "runways.csv", runways);
  write_file(temp / "unclosed.csv", airports + "1,\"XX\",\"small_airport\",\"Never closed,1,2\n");
  write_file(temp / "other.csv", "a,b,c\n1,2,3\n");
  // Takes over the real header up to and including its line end, so the file is recognised as
  // airports.csv, and follows it with one Canadian airport. The build then has to fail for want of
  // a US airport and not over the file's format.
  write_file(temp / "foreign.csv",
             read_file(kFixtures / "airports.csv").substr(0, airports.find('\n') + 1) +
                 "1,\"CYYZ\",\"large_airport\",\"Toronto\",43.6,-79.6,569,\"NA\",\"CA\"\n");
  struct Case {
    std::vector<std::string> sources;
    std::string message;
  } cases[] = {
      {{"unclosed.csv", "runways.csv"}, "unclosed.csv: line 18: quoted field not closed"},
      {{"other.csv", "runways.csv"},
       "other.csv: neither an SQLite database nor OurAirports' airports.csv or runways.csv"},
      {{"airports.csv", "airports.csv"}, "airports.csv: given twice, or two files of one kind"},
      {{"airports.csv", "missing.csv"}, "missing.csv: cannot be read: No such file or directory"},
      {{"airports.csv"}, "airports.csv: an OurAirports CSV file; give both airports.csv and runways.csv"},
      {{"airports.csv", "runways.csv", "runways.csv"},
       "give one airport database (and optionally runways.csv), or airports.csv and runways.csv"},
      {{"foreign.csv", "runways.csv"}, "the sources hold no US airport with runways"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"build"};
    for (const std::string& source : c.sources) args.push_back((temp / source).string());
    // The output folder is the last operand, whatever the number of sources before it.
    args.push_back((temp / "out").string());
    CommandResult run = airportdb(args);
    // Failures at work give status 1; a wrong command line gives 2, as
    // CommandLine.HelpUsageAndStatus checks. The message is looked for as a part, since the full
    // path of the source stands before it.
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // A refused build must not leave an index behind, as tavo would take it for a usable set.
    EXPECT_FALSE(fs::exists(temp / "out" / "USA.LUP")) << c.message;
  }
}

// Numbers beyond a long of 32 bits (Windows) as beyond one of 64: the
// fields hold the largest value they can, whatever the host.
TEST(CsvBuild, NumbersPastTheFieldsKeepTheLargestValue) {
  TempFolder temp;
  std::string airports = read_file(kFixtures / "airports.csv");
  std::string runways = read_file(kFixtures / "runways.csv");
  const std::string elevation = ",5431,", runway = "31331,\"KDEN\",12000,150,";
  // Without these two checks a changed fixture would make find return npos and replace throw,
  // which says much less about the cause.
  ASSERT_NE(airports.find(elevation), std::string::npos);
  ASSERT_NE(runways.find(runway), std::string::npos);
  // 5000000000 and 3000000000 are past a signed 32-bit number, and 1e300 is past a 64-bit one. The
  // files have 16-bit fields, so all three must end as 32767 and not as whatever their low bits
  // happen to be.
  airports.replace(airports.find(elevation), elevation.size(), ",5000000000,");
  runways.replace(runways.find(runway), runway.size(), "31331,\"KDEN\",3000000000,1e300,");
  write_file(temp / "airports.csv", airports);
  write_file(temp / "runways.csv", runways);
  CommandResult build = airportdb(
      {"build", (temp / "airports.csv").string(), (temp / "runways.csv").string(), (temp / "out").string()});
  ASSERT_EQ(build.status, 0) << build.err;
  // Reads the values back through find, so the writing and the reading of the fields are both
  // covered.
  CommandResult find = airportdb({"find", (temp / "out").string(), "KDEN"});
  EXPECT_NE(find.out.find("Field Elevation: 32767\n"), std::string::npos) << find.out;
  EXPECT_NE(find.out.find("7    32767 x 32767\n"), std::string::npos) << find.out;
}

TEST(CommandLine, HelpUsageAndStatus) {
  CommandResult help = airportdb({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("airportdb build SOURCE... OUT_DIR"), std::string::npos);
  EXPECT_EQ(airportdb({"find", "--help"}).status, 0);
  EXPECT_NE(help.out.find("Full documentation: man airportdb\n"), std::string::npos);
  // --version works both alone and after a command, where the missing operands must not be
  // complained about first.
  for (const auto& args : {std::vector<std::string>{"--version"}, {"dump", "--version"}}) {
    CommandResult version = airportdb(args);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "airportdb (Orvale) " ORVALE_VERSION "\n");
  }

  // Mistakes in the command line itself. They have to be found before any file is opened: the
  // folder named here need not exist, and the status is 2 rather than 1.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "Usage:"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"find", "--colour", "folder", "text"}, "unrecognized option '--colour'"},
      {{"find", "--code", "--name", "folder", "text"}, "--code and --name exclude each other"},
      {{"dump", "--code", "folder"}, "unrecognized option '--code'"},
      {{"build", "out"}, "build needs SOURCE... and OUT_DIR"},
      {{"find", "folder"}, "find needs DATA_DIR and TEXT"},
      {{"find", "folder", "text", "more"}, "find needs DATA_DIR and TEXT"},
      {{"dump"}, "dump needs DATA_DIR"},
      {{"find", "folder", std::string(80, 'a')}, "at most 79 characters"},
  };
  for (const Case& c : cases) {
    CommandResult run = airportdb(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A command line in order but with nothing to read: status 1, and the message names the first
  // file that is needed.
  CommandResult missing = airportdb({"dump", "/nonexistent-folder"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("USA.LUP: cannot be read"), std::string::npos) << missing.err;
}

// ---- find and dump ----

std::vector<std::string> names_of(const std::vector<airportdb::IndexLine>& lines) {
  std::vector<std::string> names;
  // Names in the index are padded with blanks to 50 bytes, and the padding is taken off here. For
  // a name of blanks alone find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an
  // empty string.
  for (const auto& line : lines) names.push_back(line.name.substr(0, line.name.find_last_not_of(' ') + 1));
  return names;
}

// The fixture names a search should return, from position first on. The limit counts names that
// were kept, so with only_region set the airports passed over do not use it up; -1 takes both
// regions. Asking for more than there are gives what is left.
std::vector<std::string> fixture_names(size_t first, size_t count, int only_region = -1) {
  std::vector<std::string> names;
  for (size_t i = first; i < kFixtureAirports.size() && names.size() < count; ++i) {
    if (only_region < 0 || kFixtureAirports[i].region == only_region)
      names.push_back(kFixtureAirports[i].name);
  }
  return names;
}

// A search starts at the first name that does not sort before the text, without regard to case,
// and returns up to nine lines from there on, whether or not they begin with the text. So "denver
// international airportx" starts at the airport after Denver.
TEST_F(FixtureBuild, SearchesFollowTavosRule) {
  airportdb::DataFiles data(out());
  // Mode 0 puts no limit on regions; here both region files are present. The tests below see 1
  // when only the east file is there, and 0 again when neither is found.
  EXPECT_EQ(data.region_mode(), 0);
  struct Case {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"", fixture_names(0, 9)},
      {"b", fixture_names(0, 9)},        // bucket "B" (396) is empty: the next one that holds names
      {"d", fixture_names(3, 9)},        // the same for "D"
      {"DE", fixture_names(3, 9)},       // two characters: the bucket's first name
      {"dez", fixture_names(3 + 3, 9)},  // past all of bucket "DE"
      {"dekalb t", fixture_names(4, 9)},
      {"DEKALB", fixture_names(3, 9)},
      {"denver international airport", fixture_names(5, 9)},
      {"denver international airportx", fixture_names(6, 9)},
      {"Wz", {}},  // bucket "WZ" is empty, and so is every one after it
      {"X", {}},   // no bucket from "X" on holds names
      {"[", {}},   // no bucket at all
      {"Mz", fixture_names(10, 9)},
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(data.search(c.text)), c.names) << '"' << c.text << '"';
  EXPECT_EQ(names_of(data.all_lines()), fixture_names(0, 99));
}

TEST_F(FixtureBuild, SearchesPassOverTheRegionThatIsNotThere) {
  fs::remove(out() / "WEST.APD");
  airportdb::DataFiles east_only(out());
  EXPECT_EQ(east_only.region_mode(), 1);
  EXPECT_EQ(names_of(east_only.search("de")), fixture_names(3, 9, 0));
  EXPECT_EQ(names_of(east_only.all_lines()), fixture_names(0, 99, 0));
}

// Where file names differ by case alone: a lower-case name is not found by
// tavo's directory search.
TEST_F(FixtureBuild, SearchesPassOverARegionFileNamedInLowerCase) {
  fs::remove(out() / "WEST.APD");
  fs::rename(out() / "EAST.APD", out() / "east.apd");
  airportdb::DataFiles neither(out());
  // No region file found gives the same mode as both found, so the search lists names from both
  // regions and a missing file is noticed only when a record is read.
  EXPECT_EQ(neither.region_mode(), 0);
  // Reading the record finds the file without regard to case, as tavo's open.
  EXPECT_EQ(neither.airport(neither.search("dekalb t").at(0)).elevation, 914);
  // The west file is missing: its airport cannot be shown.
  CommandResult run = airportdb({"find", out().string(), "Denver"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("WEST.APD cannot be read"), std::string::npos) << run.err;
}

// Coordinates are shown as the stored units plus 16384, which keeps them positive: 411.8754 +
// 16384 = 16795.8754 north, and -5367.5883 + 16384 = 11016.4117 east. The airport's position is
// that of its first runway end.
TEST_F(FixtureBuild, FindShowsTavosInformation) {
  CommandResult run = airportdb({"find", out().string(), "Denver Int"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Denver's first runway end, 07, at 105440.101360 m north and
  // -1374102.604668 m east of the centre: 411.8754 and -5367.5883 units.
  const std::string denver =
      "Denver International Airport (KDEN, Denver, CO)\n"
      "  Codes: ICAO KDEN, FAA DEN, IATA DEN\n"
      "  N/E Coordinates: 16795.8754 N  11016.4117 E\n"
      "  Field Elevation: 5431\n"
      "  Runways:         7    12000 x 150\n"
      "                   25   12000 x 150\n"
      "                   16R  16000 x 200\n"
      "                   34L  16000 x 200\n"
      "                   17L  12000 x 150\n"
      "                   35R  12000 x 150\n";
  // Checks the start of the output only, through the codes of the second airport, so the blank
  // line between two airports is covered too.
  EXPECT_TRUE(run.out.starts_with(denver +
                                  "\nDo\u00f1a Ana County International Jetport (K5T6, Santa Teresa, NM)\n"
                                  "  Codes: ICAO K5T6, FAA 5T6, IATA -\n"))
      << run.out;
  // Five airports follow Denver.
  EXPECT_NE(run.out.find("\nWashington Dulles International Airport (KIAD, Dulles, VA)\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("  Runways:         1R   11500 x 150\n                   19L  11500 x 150\n"
                         "                   1C   11500 x 150\n"),
            std::string::npos);
  // Barnes sorts before the text searched for, so it must not appear among the results.
  EXPECT_EQ(run.out.find("Barnes Seaplane Base"), std::string::npos);

  CommandResult none = airportdb({"find", out().string(), "X"});
  // A name search that finds nothing is a result and not a failure, so the status stays 0. An
  // unknown code, by contrast, gives 1 in FindsAirportsByTheirCodes.
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "No airports listed.\n");
}

TEST_F(FixtureBuild, FindAndDumpWriteJson) {
  CommandResult run = airportdb({"find", out().string(), "Fly", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Offset 354 follows from the east records before it: six airports with two ends each, 6 x (17 +
  // 2 x 21) = 354. The position is 16384.0000 both ways because the runways lie at the grid's
  // centre.
  std::string many =
      "{\"name\": \"Many Runways Field\", \"region\": \"east\", \"offset\": 354, "
      "\"icao\": \"XMNY\", \"faa\": null, \"iata\": null, \"state\": \"IL\", \"municipality\": \"Centre\", "
      "\"north\": \"16384.0000\", \"east\": \"16384.0000\", \"elevation\": 700, \"runways\": [";
  for (int k = 1; k <= 10; ++k) {
    // The ends alternate as in the record: 1, 19, 2, 20 and so on. Number 1 comes up once, at the
    // very start, so it can serve as the sign for leaving out the comma.
    for (int number : {k, k + 18}) {
      many += (number == 1 ? "" : ", ");
      many += "{\"designator\": \"" + std::to_string(number) +
              "\", \"length\": " + std::to_string(1000 + 100 * k) + ", \"width\": 50}";
    }
  }
  many += "]}";
  EXPECT_TRUE(run.out.starts_with(
      "{\"search\": \"Fly\", \"region_mode\": 0, \"airports\": [\n"
      "  {\"name\": \"Fly \\\"N\\\" K Airport\", \"region\": \"east\", \"offset\": 295, \"icao\": \"26AR\", "
      "\"faa\": \"26AR\", \"iata\": null, \"state\": \"AR\", \"municipality\": \"Searcy\", \"north\": "
      "\"14341.6098\", "
      "\"east\": \"15209.9053\", \"elevation\": 400, \"runways\": [{\"designator\": \"10\", \"length\": "
      "3009, "
      "\"width\": 60}, {\"designator\": \"28\", \"length\": 3009, \"width\": 60}]},\n  " +
      many + ",\n  {\"name\": \"Washington Dulles International Airport\""))
      << run.out;
  EXPECT_TRUE(run.out.ends_with("]}\n]}\n")) << run.out;

  CommandResult dump = airportdb({"dump", out().string(), "--json"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_TRUE(
      dump.out.starts_with("{\"region_mode\": 0, \"airports\": [\n  {\"name\": \"Baltimore/Washington"))
      << dump.out;
  EXPECT_NE(dump.out.find("{\"name\": \"Do\u00f1a Ana County International Jetport\", \"region\": \"west\", "
                          "\"offset\": 143,"),
            std::string::npos);
  // Counts airport objects by their opening text. Runway objects open with "designator", so they
  // are not counted.
  size_t airports = 0;
  for (size_t at = dump.out.find("{\"name\""); at != std::string::npos;
       at = dump.out.find("{\"name\"", at + 1)) {
    ++airports;
  }
  EXPECT_EQ(airports, kFixtureAirports.size());

  // No bucket holds "[", so the list is empty. It must still be a complete JSON object, with the
  // array closed on the same line.
  CommandResult none = airportdb({"find", out().string(), "[", "--json"});
  EXPECT_EQ(none.out, "{\"search\": \"[\", \"region_mode\": 0, \"airports\": []}\n");
}

TEST_F(FixtureBuild, DumpListsEveryAirportInIndexOrder) {
  CommandResult run = airportdb({"dump", out().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The added line end lets the first airport be found in the same way as the others, at the start
  // of a line.
  const std::string text = "\n" + run.out;
  size_t at = 0;
  for (const ExpectedAirport& airport : kFixtureAirports) {
    size_t found = text.find("\n" + airportdb::cp437_to_utf8(airport.name) + " (", at);
    ASSERT_NE(found, std::string::npos) << airport.name;
    // Each search goes on from the previous hit, so an airport listed too early is not found and
    // the test fails on order as well as on absence.
    at = found + 1;
  }
}

// ---- codes ----

TEST_F(FixtureBuild, WritesTheCodesTableBesideTheFiles) {
  // Rows are keyed by region and record offset, because that pair is what identifies a record in
  // the index; offsets alone repeat between the two files.
  const std::map<airportdb::RecordPlace, airportdb::AirportCodes> rows =
      airportdb::parse_codes_table(read_file(out() / "CODES.TSV"));
  airportdb::DataFiles data(out());
  const std::vector<airportdb::IndexLine> lines = data.all_lines();
  // Equal counts and a row for each index line together show that no row is left over pointing at
  // a record that is not there.
  ASSERT_EQ(rows.size(), lines.size());
  for (const airportdb::IndexLine& line : lines)
    EXPECT_TRUE(rows.count({line.region, line.offset})) << line.name;
  const airportdb::AirportCodes denver{"KDEN", "DEN", "DEN", "CO", "Denver"};
  EXPECT_EQ(data.codes(data.search("Denver").at(0)), denver);
  const airportdb::AirportCodes dona{"K5T6", "5T6", "", "NM", "Santa Teresa"};
  // DataFiles::search compares with the names as stored, so the text has to be in CP437, where n
  // with tilde is 0xA4.
  EXPECT_EQ(data.codes(data.search(std::string("Do") + "\xA4" + "a").at(0)), dona);
  EXPECT_TRUE(
      read_file(out() / "CODES.TSV").starts_with("region\toffset\ticao\tfaa\tiata\tstate\tmunicipality\n"));
}

// Text that is someone's code shows that airport alone; otherwise it is searched as a name, as
// "Denv" is. KJFK is not looked up as a name but refused with status 1. --code and --name each
// force one way, so "DEN" gives one airport by itself and a list with --name.
TEST_F(FixtureBuild, FindsAirportsByTheirCodes) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> names;  // the airports shown, in order
    std::string err;
  };
  const std::string dulles = "Washington Dulles International Airport";
  const std::string denver = "Denver International Airport";
  const std::string dona = "Do\u00f1a Ana County International Jetport";
  const Case cases[] = {
      {{"KDEN"}, 0, {denver}, ""},
      {{"kden"}, 0, {denver}, ""},
      {{"DEN"}, 0, {denver}, ""},
      {{"iad"}, 0, {dulles}, ""},
      {{"5T6"}, 0, {dona}, ""},
      {{"--code", "K5T6"}, 0, {dona}, ""},
      {{"KJFK"}, 1, {}, "airportdb: no airport with code 'KJFK'\n"},
      {{"-c", "Denver"}, 1, {}, "no airport with code 'Denver'"},
      {{"Denv"}, 0, {denver, dona, "Eareckson Air Station"}, ""},
      {{"--name", "DEN"}, 0, {denver, dona}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find", "--json", out().string()};
    // The case's own options land after the folder, so this also covers options that follow an
    // operand.
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.back());
    CommandResult run = airportdb(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // An empty expected message is found in any text, so for the successful cases this line checks
    // nothing.
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.status != 0) {
      EXPECT_EQ(run.out, "");
      // A failed search prints nothing on standard output, so there is no JSON to parse.
      continue;
    }
    const nlohmann::json found = nlohmann::json::parse(run.out);
    ASSERT_GE(found["airports"].size(), c.names.size());
    // The expected names are only the beginning of a longer list, except where a single one is
    // given: a code must bring up its airport and no other.
    if (c.names.size() == 1) {
      EXPECT_EQ(found["airports"].size(), 1u);
    }
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(found["airports"][i]["name"], c.names[i]);
  }

  // Text: the code and place on the name line, then every code.
  CommandResult text = airportdb({"find", out().string(), "KIAD"});
  EXPECT_TRUE(text.out.starts_with(dulles + " (KIAD, Dulles, VA)\n  Codes: ICAO KIAD, FAA IAD, IATA IAD\n"
                                            "  N/E Coordinates: "))
      << text.out;
}

// JSON carries each airport's codes as the table holds them.
TEST_F(FixtureBuild, DumpJsonCarriesTheCodes) {
  CommandResult run = airportdb({"dump", "--json", out().string()});
  ASSERT_EQ(run.status, 0);
  const auto rows = airportdb::parse_codes_table(read_file(out() / "CODES.TSV"));
  const nlohmann::json dump = nlohmann::json::parse(run.out);
  ASSERT_EQ(dump["airports"].size(), rows.size());
  for (const nlohmann::json& airport : dump["airports"]) {
    // The JSON spells the region out while the table's key holds a number, 0 for east and 1 for
    // west. A place without a row makes at() below throw, which fails the test.
    const airportdb::RecordPlace place{airport["region"] == "east" ? 0 : 1,
                                       airport["offset"].get<uint32_t>()};
    const airportdb::AirportCodes& codes = rows.at(place);
    // A code the airport does not have is an empty string in the table and null in the JSON; a
    // default nlohmann::json value is null.
    const auto value = [](const std::string& text) {
      return text.empty() ? nlohmann::json() : nlohmann::json(text);
    };
    EXPECT_EQ(airport["icao"], value(codes.icao)) << airport["name"];
    EXPECT_EQ(airport["faa"], value(codes.faa));
    EXPECT_EQ(airport["iata"], value(codes.iata));
    EXPECT_EQ(airport["state"], value(codes.state));
    EXPECT_EQ(airport["municipality"], value(codes.municipality));
  }
}

// Control bytes, C1 controls and bytes that are not UTF-8, in a name or a
// code, reach the output as \xNN, never as themselves; the JSON stays UTF-8.
TEST(DataFiles, FindAndDumpShowNoRawControlBytes) {
  TempFolder temp;
  // One airport whose name holds an escape and a bell character. It is the only record, so it lies
  // at offset 0 of the east file, which is the place the row written below refers to.
  airport_files::write_airport_files(
      temp.path(),
      airport_files::build_airport_files({{"Evil\x1B]0;x\x07 Field", 0, 100, {{0x09, 0, 0, 3000, 75}}}}));
  // The literal is broken before "FAA" because F and A are hex digits and would be drawn into the
  // escape \x85. The two bytes C2 85 are valid UTF-8 but encode a C1 control, so a check for
  // well-formed UTF-8 alone would let them out.
  write_file(temp / "CODES.TSV",
             "region\toffset\ticao\tfaa\tiata\tstate\tmunicipality\n"
             "east\t0\tK\x1B[31mX\t\xC2\x85"
             "FAA\t\xFF\xFE\tN\x9B\tCity\xC3\n");
  // What each field should look like when shown, with a real backslash in the text. The order must
  // match the fields array further down, which is paired with it by index.
  struct Case {
    const char* what;
    std::string shown;
  } cases[] = {
      {"name", "Evil\\x1B]0;x\\x07 Field"},
      {"ICAO code, an escape sequence", "K\\x1B[31mX"},
      {"FAA code, a C1 control",
       "\\xC2\\x85"
       "FAA"},
      {"IATA code, not UTF-8", "\\xFF\\xFE"},
      {"state, a lone C1 byte", "N\\x9B"},
      {"municipality, a cut sequence", "City\\xC3"},
  };
  const CommandResult text = airportdb({"find", temp.path().string(), "Evil"});
  ASSERT_EQ(text.status, 0) << text.err;
  const CommandResult dump = airportdb({"dump", "--json", temp.path().string()});
  ASSERT_EQ(dump.status, 0) << dump.err;
  for (const Case& c : cases)
    EXPECT_NE(text.out.find(c.shown), std::string::npos) << c.what << "\n" << text.out;
  // Goes through both outputs as unsigned bytes, since a signed char would make those from 0x80 up
  // negative and fail them wrongly. The line end is the one control byte allowed.
  for (unsigned char byte : text.out + dump.out) {
    EXPECT_TRUE(byte >= 0x20 || byte == '\n') << static_cast<int>(byte);
  }
  nlohmann::json airport;
  // The parser throws on bytes that are not UTF-8, so parsing without an exception is itself the
  // check on the encoding.
  ASSERT_NO_THROW(airport = nlohmann::json::parse(dump.out)["airports"].at(0)) << dump.out;
  const char* fields[] = {"name", "icao", "faa", "iata", "state", "municipality"};
  for (size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(airport[fields[i]], cases[i].shown) << cases[i].what;
}

// Files built before the codes table: names are found as tavo finds them.
TEST_F(FixtureBuild, WithoutACodesTableFindIsTavosSearch) {
  fs::remove(out() / "CODES.TSV");
  // The text has the form of a code, but without a table that cannot be looked up: the search goes
  // by name, finds nothing and succeeds, and the notice on the error stream says why codes were
  // not tried.
  CommandResult run = airportdb({"find", out().string(), "ZZZZ"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "airportdb: no CODES.TSV in '" + out().string() +
                "': searched by name only; airportdb build writes the codes table beside the files\n");
  // Asked for names only, find has no use for the table and must not mention that it is missing.
  CommandResult by_name = airportdb({"find", "--name", out().string(), "Denver"});
  EXPECT_EQ(by_name.err, "");
  // Here the table is indispensable, so its absence is a failure rather than a notice.
  CommandResult code = airportdb({"find", "--code", out().string(), "KDEN"});
  EXPECT_EQ(code.status, 1);
  EXPECT_NE(code.err.find("CODES.TSV: cannot be read; airportdb build writes it"), std::string::npos)
      << code.err;
  // A table that is present but malformed stops even dump, although dump can do without one
  // altogether. The row has an unknown region and too few fields, and it is the second line
  // counting the header.
  write_file(out() / "CODES.TSV", "region\toffset\ticao\tfaa\tiata\tstate\tmunicipality\nnorth\t1\n");
  CommandResult broken = airportdb({"dump", out().string()});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("CODES.TSV: line 2: not a row of codes"), std::string::npos) << broken.err;
}

TEST(DataFiles, ReadRecordsAsTavoDoes) {
  TempFolder temp;
  // A record whose count says 25 runways at the end of its file: tavo takes
  // at most 20, and bytes past the end read as zero.
  std::vector<airport_files::Airport> airports = {{"Short Record Field", 0, 120, {}}};
  airport_files::Files files = airport_files::build_airport_files(airports);
  // Overwrites the count at the start of the record. The record was built without runways, so it
  // is 17 bytes long until the next line adds room for a single entry of 21.
  files.east[0] = 25;
  files.east += std::string(21, '\0');
  // Byte 17 is the designator of the first entry, right after the fixed part of the record.
  files.east[17] = 0x49;  // the first entry: 9L
  airport_files::write_airport_files(temp.path(), files);
  airportdb::DataFiles data(temp.path());
  airportdb::AirportView view = data.airport(data.search("sh").at(0));
  EXPECT_EQ(view.elevation, 120);
  // Entry 0 is in the file, entries 1 to 19 lie past its end and read as zeros, which shows as
  // designator "0". The five beyond the limit of 20 are dropped.
  ASSERT_EQ(view.runways.size(), 20u);
  EXPECT_EQ(view.runways[0].designator, "9L ");
  EXPECT_EQ(view.runways[1].designator, "0  ");
  ASSERT_TRUE(view.north && view.east);
  // The view holds the stored value of the first runway end, here 0, without the 16384 that is
  // added for display.
  EXPECT_EQ(*view.north, 0u);

  // No runways: no position.
  files = airport_files::build_airport_files(airports);
  // Writes over the altered files in the same folder, and a new DataFiles is opened on them.
  airport_files::write_airport_files(temp.path(), files);
  airportdb::DataFiles empty(temp.path());
  view = empty.airport(empty.search("").at(0));
  EXPECT_TRUE(view.runways.empty());
  EXPECT_FALSE(view.north);
  CommandResult run = airportdb({"dump", temp.path().string()});
  // The name line has no codes or place and the Codes line is left out, since this folder has no
  // CODES.TSV. An airport without runways has no position, as that comes from the first runway.
  EXPECT_EQ(run.out,
            "Short Record Field\n  N/E Coordinates: none\n  Field Elevation: 120\n  Runways:         none\n");
}

// ---- tavo over the built files ----

TavoScreens run_tavo(const fs::path& files, const std::string& keys) {
  // Gives tavo a drive C of its own holding the three data files. The codes table is left out, as
  // tavo runs without it.
  testing_support::Sandbox sandbox({{'C', "c"}}, 'C');
  for (const char* name : {"USA.LUP", "EAST.APD", "WEST.APD"})
    fs::copy_file(files / name, sandbox.drive('C') / name);
  TavoScreens result;
  platform::ScriptedFrontend& frontend = sandbox.boot(keys);
  // Must be set before tavo starts. Each time the program waits for a key, the whole video state
  // is copied, so the screens can still be examined after the sandbox is gone.
  frontend.on_key_wait = [&](const bios::VideoState& video, size_t) { result.screens.push_back(video); };
  char name[] = "tavo";
  // The argument list ends with a null pointer, as a program's own argv does.
  char* argv[] = {name, nullptr};
  result.status = tavo_main(1, argv);
  return result;
}

// Finds the first recorded screen that has the window's title in row 3, or returns null. The
// pointer leads into run.screens, so the run must outlive it and stay unchanged.
const bios::VideoState* info_window(const TavoScreens& run) {
  for (const bios::VideoState& video : run.screens) {
    if (platform::row_text(video, video.active_page, 3).find(" Airport Information ") != std::string::npos) {
      return &video;
    }
  }
  return nullptr;
}

// Reads characters from the active page, one cell at a time. They come back as CP437 bytes, not
// UTF-8.
std::string screen_text(const bios::VideoState& video, int row, int col, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text +=
        static_cast<char>(video.buffer[bios::cell_offset(video.active_page, row, col + static_cast<int>(i))]);
  }
  return text;
}

// Types the full name into tavo and checks the window that opens. The fatal check ends this helper
// alone; the calling test carries on after it.
void expect_info_window(const fs::path& files, const std::string& name,
                        const std::vector<ShownRunway>& runways) {
  TavoScreens run = run_tavo(files, name + "{Enter}");
  const bios::VideoState* video = info_window(run);
  ASSERT_NE(video, nullptr) << "no information window";
  // The two extra cells must be blank, which shows that the name ends there and has nothing after
  // it.
  EXPECT_EQ(screen_text(*video, 6, 19, name.size() + 2), name + "  ")
      << platform::page_text(*video, video->active_page);
  for (size_t i = 0; i < 16; ++i) {
    // Sixteen places in two columns of eight. Places 0 to 7 are rows 10 to 17 at column 19, and
    // places 8 to 15 are the same rows at column 42, since 2 + 8 = 10.
    int row = static_cast<int>(i < 8 ? 10 + i : 2 + i);
    int col = i < 8 ? 19 : 42;
    std::string shown = screen_text(*video, row, col, 16);
    if (i < runways.size()) {
      // The comparison spans 16 cells: three for the designator, two blanks and eleven for the
      // size. A size text in the expected list must therefore be exactly eleven characters, as
      // "12000 x 150" is.
      EXPECT_EQ(shown, runways[i].designator + "  " + runways[i].size) << i;
    } else {
      // Places without a runway must be empty, so ends that do not belong to the airport would be
      // noticed.
      EXPECT_EQ(shown, std::string(16, ' ')) << i;
    }
  }
}

TEST_F(FixtureBuild, TavoShowsTheAirportsItFinds) {
  expect_info_window(out(), "Denver International Airport",
                     {{"7  ", "12000 x 150"},
                      {"25 ", "12000 x 150"},
                      {"16R", "16000 x 200"},
                      {"34L", "16000 x 200"},
                      {"17L", "12000 x 150"},
                      {"35R", "12000 x 150"}});
  // A part of the name is enough, as the search starts at the first name that does not sort before
  // it.
  TavoScreens run = run_tavo(out(), "Washington{Enter}");
  const bios::VideoState* video = info_window(run);
  ASSERT_NE(video, nullptr);
  // North is -60823.051213 / 256 + 16384 = 16146.4100 and east is 951836.445482 / 256 + 16384 =
  // 20102.1111. This agrees with the way find shows positions.
  EXPECT_EQ(screen_text(*video, 7, 27, 30), "16146.4100 N   20102.1111 E   ")
      << platform::page_text(*video, video->active_page);
  // The blank after the number is part of the check: it rules out a longer number that begins with
  // 312.
  EXPECT_EQ(screen_text(*video, 8, 27, 4), "312 ");
}

}  // namespace airportdb_test
