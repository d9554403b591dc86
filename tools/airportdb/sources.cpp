#include "tools/airportdb/sources.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>
#include <memory>
#include <unordered_map>

#include "tools/airportdb/csv_reader.h"

namespace airportdb {

namespace {

// A number as a long, cut towards zero; beyond long's range it saturates,
// and NaN counts as no number at all (0). A plain cast would be undefined.
long saturated_long(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63, exactly a double
  if (value >= kLimit) return std::numeric_limits<long>::max();
  if (value < -kLimit) return std::numeric_limits<long>::min();
  return static_cast<long>(value);
}

// ---- The SQLite database ----

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Statement prepare(sqlite3* db, const std::filesystem::path& path, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    throw SourceError(path.string() + ": not the OurAirports database (" + message + ")");
  }
  return Statement(statement);
}

std::string text_column(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

std::optional<double> real_column(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(statement, column);
}

long whole_column(sqlite3_stmt* statement, int column) {
  return saturated_long(sqlite3_column_double(statement, column));
}

bool has_column(sqlite3* db, const char* table, const char* column) {
  return sqlite3_table_column_metadata(db, nullptr, table, column, nullptr, nullptr, nullptr, nullptr, nullptr) ==
         SQLITE_OK;
}

void step_all(sqlite3* db, const std::filesystem::path& path, sqlite3_stmt* statement,
              const auto& take_row) {
  for (;;) {
    int result = sqlite3_step(statement);
    if (result == SQLITE_DONE) return;
    if (result != SQLITE_ROW) throw SourceError(path.string() + ": " + sqlite3_errmsg(db));
    take_row();
  }
}

// ---- The CSV files ----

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

std::ifstream open_input(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path.string() + ": cannot be read: " + std::strerror(errno));
  return in;
}

// "NY" of OurAirports' region "US-NY".
std::string state_of(const std::string& region) {
  const size_t dash = region.find('-');
  return dash == std::string::npos ? region : region.substr(dash + 1);
}

bool is_database(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[16] = {};
  in.read(magic, sizeof magic);
  return in && std::string_view(magic, sizeof magic) == std::string_view("SQLite format 3\0", 16);
}

}  // namespace

std::vector<SourceAirport> read_database(const std::filesystem::path& path) {
  if (!is_database(path)) throw SourceError(path.string() + ": not an SQLite database");
  sqlite3* handle = nullptr;
  int opened = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  Database db(handle);
  if (opened != SQLITE_OK) throw SourceError(path.string() + ": " + sqlite3_errmsg(handle));

  std::vector<SourceAirport> airports;
  std::unordered_map<sqlite3_int64, size_t> airport_at;  // airport id -> index
  // The codes and the place are read where the database has them.
  std::string optional_columns;
  for (const char* column : {"icao", "local", "iata", "state", "city"}) {
    optional_columns += ", ";
    optional_columns += has_column(db.get(), "airports", column) ? column : "NULL";
  }
  const std::string airport_query = "SELECT id, name, type, country_code, latitude, longitude, elevation_ft" +
                                    optional_columns + " FROM airports WHERE country_code = 'US' ORDER BY id";
  Statement airport_rows = prepare(db.get(), path, airport_query.c_str());
  step_all(db.get(), path, airport_rows.get(), [&] {
    sqlite3_stmt* row = airport_rows.get();
    SourceAirport airport;
    airport.name = text_column(row, 1);
    airport.type = text_column(row, 2);
    airport.country = text_column(row, 3);
    airport.latitude = sqlite3_column_double(row, 4);
    airport.longitude = sqlite3_column_double(row, 5);
    airport.elevation_ft = whole_column(row, 6);
    airport.icao = text_column(row, 7);
    airport.faa = text_column(row, 8);
    airport.iata = text_column(row, 9);
    airport.state = state_of(text_column(row, 10));
    airport.municipality = text_column(row, 11);
    airport_at.emplace(sqlite3_column_int64(row, 0), airports.size());
    airports.push_back(std::move(airport));
  });

  // A runway's ends are numbered after it, the low end first. Runways that
  // the database holds without ends have no designator and no position.
  Statement runway_rows = prepare(db.get(), path,
                                  "SELECT r.airport_id, r.id, r.length_ft, r.width_ft, "
                                  "e.ident, e.latitude_deg, e.longitude_deg "
                                  "FROM runways r JOIN runway_ends e ON e.runway_id = r.id "
                                  "JOIN airports a ON a.id = r.airport_id "
                                  "WHERE a.country_code = 'US' ORDER BY r.airport_id, r.id, e.id");
  sqlite3_int64 last_runway = -1;
  step_all(db.get(), path, runway_rows.get(), [&] {
    sqlite3_stmt* row = runway_rows.get();
    auto found = airport_at.find(sqlite3_column_int64(row, 0));
    if (found == airport_at.end()) return;
    SourceAirport& airport = airports[found->second];
    sqlite3_int64 runway_id = sqlite3_column_int64(row, 1);
    if (runway_id != last_runway) {
      SourceRunway runway;
      runway.length_ft = whole_column(row, 2);
      runway.width_ft = whole_column(row, 3);
      airport.runways.push_back(runway);
      last_runway = runway_id;
    }
    airport.runways.back().ends.push_back({text_column(row, 4), real_column(row, 5), real_column(row, 6)});
  });
  return airports;
}

std::vector<SourceAirport> read_csv_files(const std::filesystem::path& airports_csv,
                                          const std::filesystem::path& runways_csv) {
  std::vector<SourceAirport> airports;
  std::unordered_map<std::string, size_t> airport_at;  // airports.csv id -> index

  auto csv_error = [](const std::filesystem::path& path, const CsvError& error) {
    return SourceError(path.string() + ": " + error.what());
  };

  std::ifstream airports_in = open_input(airports_csv);
  try {
    CsvTable table(airports_in, {"id", "type", "name", "latitude_deg", "longitude_deg", "elevation_ft",
                                 "iso_country"});
    while (table.next()) {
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
      airport.icao = table.has_column("icao_code") && !table.field("icao_code").empty() ? table.field("icao_code")
                                                                                        : optional_field("ident");
      airport.faa = optional_field("local_code");
      airport.iata = optional_field("iata_code");
      airport.state = state_of(optional_field("iso_region"));
      airport.municipality = optional_field("municipality");
      airport_at.emplace(table.field("id"), airports.size());
      airports.push_back(std::move(airport));
    }
  } catch (const CsvError& error) {
    throw csv_error(airports_csv, error);
  }

  std::ifstream runways_in = open_input(runways_csv);
  try {
    CsvTable table(runways_in, {"airport_ref", "length_ft", "width_ft", "closed", "le_ident",
                                "le_latitude_deg", "le_longitude_deg", "he_ident", "he_latitude_deg",
                                "he_longitude_deg"});
    while (table.next()) {
      auto found = airport_at.find(table.field("airport_ref"));
      if (found == airport_at.end() || table.field("closed") == "1") continue;
      SourceRunway runway;
      runway.length_ft = whole_number(table.field("length_ft"));
      runway.width_ft = whole_number(table.field("width_ft"));
      for (const char* end : {"le", "he"}) {
        std::string prefix = end;
        const std::string& ident = table.field(prefix + "_ident");
        if (ident.empty()) continue;
        runway.ends.push_back({ident, parse_number(table.field(prefix + "_latitude_deg")),
                               parse_number(table.field(prefix + "_longitude_deg"))});
      }
      airports[found->second].runways.push_back(std::move(runway));
    }
  } catch (const CsvError& error) {
    throw csv_error(runways_csv, error);
  }
  return airports;
}

std::vector<SourceAirport> read_sources(const std::vector<std::filesystem::path>& sources) {
  if (sources.size() == 1) {
    if (!std::filesystem::is_regular_file(sources[0])) throw SourceError(sources[0].string() + ": no such file");
    if (!is_database(sources[0])) {
      std::ifstream in = open_input(sources[0]);
      const std::vector<std::string> header = CsvTable::header_of(in);
      const auto has = [&](const char* column) { return std::find(header.begin(), header.end(), column) != header.end(); };
      if (has("iso_country") || has("airport_ref")) {
        throw SourceError(sources[0].string() + ": an OurAirports CSV file; give both airports.csv and runways.csv");
      }
    }
    return read_database(sources[0]);
  }
  if (sources.size() != 2) {
    throw SourceError("give one airport database, or airports.csv and runways.csv");
  }
  std::optional<std::filesystem::path> airports_csv, runways_csv;
  for (const std::filesystem::path& source : sources) {
    std::ifstream in = open_input(source);
    std::vector<std::string> header = CsvTable::header_of(in);
    auto has = [&](const char* column) { return std::find(header.begin(), header.end(), column) != header.end(); };
    if (has("airport_ref")) {
      runways_csv = source;
    } else if (has("iso_country")) {
      airports_csv = source;
    } else {
      throw SourceError(source.string() + ": neither OurAirports' airports.csv nor its runways.csv");
    }
  }
  if (!airports_csv || !runways_csv) throw SourceError("give both airports.csv and runways.csv");
  return read_csv_files(*airports_csv, *runways_csv);
}

}  // namespace airportdb
