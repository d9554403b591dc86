/*
 * Reads the airports and runways of the United States from OurAirports' files. read_sources tells
 * each file's kind by its content and fills one slot per kind, so the order of the paths does not
 * matter. Two CSV files go through read_csv_files, which joins runways to airports by airport id;
 * a database goes through read_database and then add_runways, which completes its runways from
 * runways.csv. Both ways end in the same list of SourceAirport, and CSV errors come out as
 * SourceError with the file's name in front.
 */
#include "tools/airportdb/sources.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "tools/airportdb/csv_reader.h"
#include "tools/airportdb/source_fields.h"

namespace airportdb {

namespace {

// The whole text has to be a number: "12.5" gives 12.5, while an empty field, " 12" or "12 ft"
// gives nullopt. from_chars does not depend on the locale's decimal point.
std::optional<double> parse_number(const std::string& text) {
  double value;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

long whole_number(const std::string& text) {
  std::optional<double> value = parse_number(text);
  return value ? saturated_long(*value) : 0;
}

// 0 stands for a missing or malformed id; add_runways does not look such a runway up among the
// known ones.
long long runway_id(const std::string& text) {
  long long id = 0;
  auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc() && stop == text.data() + text.size() ? id : 0;
}

SourceError csv_error(const SourceFile& file, const CsvError& error) {
  return SourceError(file.name + ": " + error.what());
}

// A runway of runways.csv with the airport it belongs to.
struct CsvRunway {
  std::string airport_ref, airport_ident;
  bool closed;
  SourceRunway runway;
};

// Every runway of runways.csv, closed ones included, in the file's order.
// The columns that find a runway's airport: its airports.csv id, or its
// ident and its own id for the database.
std::vector<CsvRunway> read_runways_csv(const SourceFile& file, std::vector<std::string> columns) {
  std::vector<CsvRunway> runways;
  std::istringstream in(file.bytes);
  try {
    columns.insert(columns.end(), {"length_ft", "width_ft", "closed", "le_ident", "le_latitude_deg",
                                   "le_longitude_deg", "he_ident", "he_latitude_deg", "he_longitude_deg"});
    CsvTable table(in, columns);
    while (table.next()) {
      CsvRunway row{
          table.field("airport_ref"), table.field("airport_ident"), table.field("closed") == "1", {}};
      row.runway.id = runway_id(table.field("id"));
      row.runway.length_ft = whole_number(table.field("length_ft"));
      row.runway.width_ft = whole_number(table.field("width_ft"));
      // Low end first, then high end; an end with no ident is left out, but one with an unreadable
      // position stays, its coordinates nullopt.
      for (const auto& [prefix, side] : {std::pair{"le", EndSide::kLow}, std::pair{"he", EndSide::kHigh}}) {
        const std::string& ident = table.field(std::string(prefix) + "_ident");
        if (ident.empty()) continue;
        row.runway.ends.push_back({ident, parse_number(table.field(std::string(prefix) + "_latitude_deg")),
                                   parse_number(table.field(std::string(prefix) + "_longitude_deg")), side});
      }
      runways.push_back(std::move(row));
    }
  } catch (const CsvError& error) {
    throw csv_error(file, error);
  }
  return runways;
}

// An end's ident as both sources mean it: "06" and "6", "9l" and "9L" are
// one end.
std::string ident_key(std::string_view ident) {
  std::string key;
  for (char c : ident) {
    if (c != ' ') key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // "06" becomes "6" and "09L" becomes "9L"; a lone "0" stays, and so does a zero that no digit
  // follows.
  if (key.size() > 1 && key[0] == '0' && std::isdigit(static_cast<unsigned char>(key[1]))) key.erase(0, 1);
  return key;
}

// Gives a runway of the database the ends of the file that it lacks: its
// low end and its high end, each the database's own where it has that end
// (by its side, or for an end of unknown side by its ident), then the rest
// of its own. The count of ends added.
size_t add_missing_ends(std::vector<RunwayEnd>& own, std::vector<RunwayEnd> file_ends) {
  // Say own holds an end "6" of unknown side and the file has "06" low and "24" high. No low end
  // is found by side but the ident matches, so the own "6" goes first; nothing matches the high
  // side, so "24" is taken from the file and added becomes 1.
  size_t added = 0;
  std::vector<RunwayEnd> ends;
  for (EndSide side : {EndSide::kLow, EndSide::kHigh}) {
    const auto theirs = std::find_if(file_ends.begin(), file_ends.end(),
                                     [&](const RunwayEnd& end) { return end.side == side; });
    auto mine = std::find_if(own.begin(), own.end(), [&](const RunwayEnd& end) { return end.side == side; });
    if (mine == own.end() && theirs != file_ends.end()) {
      mine = std::find_if(own.begin(), own.end(), [&](const RunwayEnd& end) {
        return end.side == EndSide::kUnknown && ident_key(end.ident) == ident_key(theirs->ident);
      });
    }
    if (mine != own.end()) {
      ends.push_back(std::move(*mine));
      // Taken out of own so that the round for the other side cannot pick it again and the loop
      // below does not add it twice.
      own.erase(mine);
    } else if (theirs != file_ends.end()) {
      ends.push_back(std::move(*theirs));
      ++added;
    }
  }
  for (RunwayEnd& end : own) ends.push_back(std::move(end));
  own = std::move(ends);
  return added;
}

// The header names of a CSV file, or an empty list if it has none.
std::vector<std::string> csv_header(const SourceFile& file) {
  std::istringstream in(file.bytes);
  return CsvTable::header_of(in);
}

bool has_column(const std::vector<std::string>& header, const char* column) {
  return std::find(header.begin(), header.end(), column) != header.end();
}

}  // namespace

long saturated_long(double value) {
  // Tested first because NaN slips past both range checks below and would reach the cast.
  if (std::isnan(value)) return 0;
  // 2^63, or 2^31 where long has 32 bits (Windows): exactly a double.
  const double limit = std::ldexp(1.0, std::numeric_limits<long>::digits);
  // limit is one more than the largest long, so equality already saturates; -limit is itself the
  // smallest long and may be cast. 1e30 gives the maximum, -2.7 gives -2.
  if (value >= limit) return std::numeric_limits<long>::max();
  if (value < -limit) return std::numeric_limits<long>::min();
  return static_cast<long>(value);
}

std::string state_of(const std::string& region) {
  // The cut is at the first dash: "US-NY" gives "NY", "US-U-A" gives "U-A". Text with no dash
  // comes back whole, so a plain "NY" stays "NY".
  const size_t dash = region.find('-');
  return dash == std::string::npos ? region : region.substr(dash + 1);
}

bool is_database(const SourceFile& file) {
  // The signature's 16th byte is a NUL, so the length is given; taken as a C string, the literal
  // would end after 15.
  return file.bytes.size() >= 16 &&
         std::string_view(file.bytes).substr(0, 16) == std::string_view("SQLite format 3\0", 16);
}

SourceFile read_source_file(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code form keeps a missing path from throwing here; opening the file then fails and
  // gives the reason.
  if (std::filesystem::is_directory(path, error)) throw SourceError(path.string() + ": is a folder");
  // Binary, because text mode on Windows would change line ends and so damage a database.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path.string() + ": cannot be read: " + std::strerror(errno));
  SourceFile file{path.string(), std::string(std::istreambuf_iterator<char>(in), {})};
  if (in.bad()) throw SourceError(path.string() + ": cannot be read: " + std::strerror(errno));
  return file;
}

std::vector<SourceAirport> read_csv_files(const SourceFile& airports_csv, const SourceFile& runways_csv) {
  std::vector<SourceAirport> airports;
  std::unordered_map<std::string, size_t> airport_at;  // airports.csv id -> index

  std::istringstream airports_in(airports_csv.bytes);
  try {
    CsvTable table(airports_in,
                   {"id", "type", "name", "latitude_deg", "longitude_deg", "elevation_ft", "iso_country"});
    while (table.next()) {
      // A row skipped here does not enter airport_at, so its runways find no airport later and are
      // dropped as well.
      if (table.field("iso_country") != "US") continue;
      std::optional<double> latitude = parse_number(table.field("latitude_deg"));
      std::optional<double> longitude = parse_number(table.field("longitude_deg"));
      if (!latitude || !longitude) continue;  // an airport with no position has no place on the grid
      SourceAirport airport;
      airport.name = table.field("name");
      airport.type = table.field("type");
      airport.country = table.field("iso_country");
      airport.latitude = *latitude;
      airport.longitude = *longitude;
      airport.elevation_ft = whole_number(table.field("elevation_ft"));
      auto optional_field = [&](const char* column) {
        return table.has_column(column) ? table.field(column) : std::string();
      };
      airport.icao = table.has_column("icao_code") && !table.field("icao_code").empty()
                         ? table.field("icao_code")
                         : optional_field("ident");
      airport.faa = optional_field("local_code");
      airport.iata = optional_field("iata_code");
      airport.state = state_of(optional_field("iso_region"));
      airport.municipality = optional_field("municipality");
      // Has to come before the push: the size is then the index the airport is about to get. Of
      // two rows with one id, the first gets the runways.
      airport_at.emplace(table.field("id"), airports.size());
      airports.push_back(std::move(airport));
    }
  } catch (const CsvError& error) {
    throw csv_error(airports_csv, error);
  }

  for (CsvRunway& row : read_runways_csv(runways_csv, {"airport_ref"})) {
    auto found = airport_at.find(row.airport_ref);
    if (found == airport_at.end() || row.closed) continue;
    airports[found->second].runways.push_back(std::move(row.runway));
  }
  return airports;
}

RunwayMerge add_runways(std::vector<SourceAirport>& airports, const SourceFile& runways_csv) {
  std::unordered_map<std::string, size_t> airport_at;                  // ident -> index
  // Indices rather than pointers, since the runways appended below can move a vector's elements in
  // memory; appending does not change the index of those already there.
  std::unordered_map<long long, std::pair<size_t, size_t>> runway_at;  // id -> airport, runway
  for (size_t a = 0; a < airports.size(); ++a) {
    airport_at.emplace(airports[a].icao, a);
    for (size_t r = 0; r < airports[a].runways.size(); ++r)
      runway_at.emplace(airports[a].runways[r].id, std::pair{a, r});
  }
  RunwayMerge merge;
  std::vector<std::pair<size_t, size_t>> closed;
  for (CsvRunway& row : read_runways_csv(runways_csv, {"id", "airport_ident"})) {
    const auto known = row.runway.id != 0 ? runway_at.find(row.runway.id) : runway_at.end();
    if (known != runway_at.end()) {
      if (row.closed) {
        // Noted for now: erasing here would shift the later runways of the airport and make the
        // places in runway_at wrong.
        closed.push_back(known->second);
        continue;
      }
      SourceRunway& runway = airports[known->second.first].runways[known->second.second];
      merge.ends_added += add_missing_ends(runway.ends, std::move(row.runway.ends));
      continue;
    }
    const auto airport = airport_at.find(row.airport_ident);
    if (row.closed || airport == airport_at.end()) continue;
    airports[airport->second].runways.push_back(std::move(row.runway));
    ++merge.runways_added;
  }
  // Closed runways go last, from the back, so that the places above hold.
  std::sort(closed.begin(), closed.end(), std::greater<>());
  // A runway closed in two rows is listed twice; without this the second erase would hit another
  // runway.
  closed.erase(std::unique(closed.begin(), closed.end()), closed.end());
  // With runways 0 and 2 of one airport closed, 2 goes first; erasing 0 first would move runway 2
  // to place 1.
  for (const auto& [a, r] : closed) {
    std::vector<SourceRunway>& runways = airports[a].runways;
    runways.erase(runways.begin() + static_cast<std::ptrdiff_t>(r));
    ++merge.closed_removed;
  }
  return merge;
}

Sources read_sources(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty() || paths.size() > 2) {
    throw SourceError(
        "give one airport database (and optionally runways.csv), or airports.csv and runways.csv");
  }
  std::optional<SourceFile> database, airports_csv, runways_csv;
  for (const std::filesystem::path& path : paths) {
    SourceFile file = read_source_file(path);
    std::optional<SourceFile>* slot = nullptr;
    if (is_database(file)) {
      slot = &database;
    } else {
      const std::vector<std::string> header = csv_header(file);
      if (has_column(header, "airport_ref")) {
        slot = &runways_csv;
      } else if (has_column(header, "iso_country")) {
        slot = &airports_csv;
      } else if (paths.size() == 1) {
        slot = &database;  // read_database says what it is not
      } else {
        throw SourceError(file.name +
                          ": neither an SQLite database nor OurAirports' airports.csv or runways.csv");
      }
    }
    if (*slot) throw SourceError(file.name + ": given twice, or two files of one kind");
    *slot = std::move(file);
  }
  Sources sources;
  if (database) {
    if (airports_csv) throw SourceError(airports_csv->name + ": give a database or airports.csv, not both");
    sources.airports = read_database(*database);
    if (!runways_csv) runways_csv = carried_runways();
    sources.merge = add_runways(sources.airports, *runways_csv);
  } else {
    if (!airports_csv || !runways_csv) {
      // Exactly one of the two is set here: there is at least one path, each file read filled a
      // slot, and none was a database.
      const SourceFile& given = airports_csv ? *airports_csv : *runways_csv;
      throw SourceError(given.name + ": an OurAirports CSV file; give both airports.csv and runways.csv");
    }
    sources.airports = read_csv_files(*airports_csv, *runways_csv);
  }
  // runways_csv holds a file on both ways: given or carried beside a database, required beside
  // airports.csv.
  sources.runways_name = runways_csv->name;
  return sources;
}

}  // namespace airportdb
