#include "tools/airportdb/sources.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>
#include <unordered_map>

#include "tools/airportdb/csv_reader.h"
#include "tools/airportdb/source_fields.h"

namespace airportdb {

namespace {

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

}  // namespace

long saturated_long(double value) {
  if (std::isnan(value)) return 0;
  // 2^63, or 2^31 where long has 32 bits (Windows): exactly a double.
  const double limit = std::ldexp(1.0, std::numeric_limits<long>::digits);
  if (value >= limit) return std::numeric_limits<long>::max();
  if (value < -limit) return std::numeric_limits<long>::min();
  return static_cast<long>(value);
}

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
