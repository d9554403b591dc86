/*
 * Sifts source airports and turns those that pass into the records the index writer takes. For
 * each source, catalog() tests country, type and name, then sends its runway ends through
 * designator_byte(), end_within_reach() and the grid projection. The first failed test adds the
 * airport to one counter and moves on to the next source. Figures on runway ends reach the counts
 * only once an airport is kept, so they describe the output alone.
 */
#include "tools/airportdb/catalog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "airport_data/index_format.h"
#include "tools/airportdb/grid.h"
#include "tools/airportdb/names.h"

namespace airportdb {

namespace {

constexpr size_t kMaxRunwayEntries = 20;

struct Compass {
  std::string_view ident;
  uint8_t number;
};
// The heading of each compass point in tens of degrees, halves rounded up.
constexpr Compass kCompassIdents[] = {
    {"N", 36}, {"NE", 5}, {"E", 9}, {"SE", 14}, {"S", 18}, {"SW", 23}, {"W", 27}, {"NW", 32},
};

// Clamps before the cast, which would wrap: 40000 becomes 32767 here, not -25536.
int16_t clamp16(long value) { return static_cast<int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX)); }

bool listed_type(const std::string& type) {
  return type != "closed" && type != "heliport" && type != "balloonport";
}

constexpr double kEarthRadiusMetres = 6371008.8;  // the mean radius
constexpr double kMetresPerFoot = 0.3048;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

// The haversine form, which stays accurate for the short distances compared here, where an arc
// cosine would lose digits.
double distance_metres(double latitude1, double longitude1, double latitude2, double longitude2) {
  const double half_north = std::sin(radians(latitude2 - latitude1) / 2);
  const double half_east = std::sin(radians(longitude2 - longitude1) / 2);
  const double h = half_north * half_north +
                   std::cos(radians(latitude1)) * std::cos(radians(latitude2)) * half_east * half_east;
  // Rounding can lift the root just above 1, where asin gives not a number. A root that is not a
  // number also turns into 1.0 here, as std::min then returns its first argument, and so counts as
  // half the way round the earth.
  return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(h)));
}

bool end_within_reach(const SourceAirport& airport, double latitude, double longitude, long length_ft) {
  // A negative length counts as 0, so the reach is at least the fixed margin. A 10000 ft runway
  // gives 3048 + 2000 = 5048 m.
  const double reach = std::max(0L, length_ft) * kMetresPerFoot + kEndReachBeyondLengthMetres;
  // Not a number is not within reach either.
  return distance_metres(airport.latitude, airport.longitude, latitude, longitude) <= reach;
}

// Blanks and letter case don't matter: "9 l" is read as "9L" and gives 0x49.
std::optional<uint8_t> designator_byte(std::string_view ident) {
  std::string upper;
  for (char c : ident) {
    if (c != ' ') upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  for (const Compass& compass : kCompassIdents) {
    if (upper == compass.ident) return compass.number;
  }
  size_t digits = 0;
  while (digits < upper.size() && std::isdigit(static_cast<unsigned char>(upper[digits]))) ++digits;
  // Refuses idents with no leading digit, three or more digits, or more than one character after
  // the number, such as "16LR". At most two digits reach stoi, so it can't overflow.
  if (digits == 0 || digits > 2 || upper.size() > digits + 1) return std::nullopt;
  int number = std::stoi(upper.substr(0, digits));
  if (number < 1 || number > 36) return std::nullopt;
  char letter = digits < upper.size() ? upper[digits] : '\0';
  // Numbers up to 36 stay below 0x40, which leaves the top two bits free for the side: 16L is
  // 0x50, 16R 0x90 and 16C 0xD0.
  if (letter == 'L') return static_cast<uint8_t>(0x40 + number);
  if (letter == 'R') return static_cast<uint8_t>(0x80 + number);
  if (letter == 'C') return static_cast<uint8_t>(0xC0 + number);
  if (letter != '\0' && !std::isalpha(static_cast<unsigned char>(letter))) return std::nullopt;
  return static_cast<uint8_t>(number);
}

std::vector<airport_files::Airport> catalog(const std::vector<SourceAirport>& sources, BuildCounts& counts,
                                            std::vector<AirportCodes>* codes) {
  std::vector<airport_files::Airport> airports;
  for (const SourceAirport& source : sources) {
    if (source.country != "US") {
      ++counts.not_us;
      continue;
    }
    if (!listed_type(source.type)) {
      ++counts.not_an_airport;
      continue;
    }
    airport_files::Airport airport;
    airport.name = airport_name(source.name);
    if (airport.name.empty() || airport_files::bucket_number(airport.name) >= airport_files::kBucketCount) {
      ++counts.no_name;
      continue;
    }
    airport.region = region_of(source.longitude);
    airport.elevation = clamp16(source.elevation_ft);

    // Kept per airport and added to counts at the end, so that an airport rejected after this
    // point leaves no trace in the totals.
    struct Placed {
      size_t at_threshold = 0, unplaced = 0, untrusted = 0;
    } placed;
    bool off_grid = false;
    size_t ends_found = 0;
    for (const SourceRunway& runway : source.runways) {
      for (const RunwayEnd& end : runway.ends) {
        std::optional<uint8_t> designator = designator_byte(end.ident);
        if (!designator) continue;
        // Counts before testing the limit, so the excess is known afterwards. Ends past the limit
        // are neither placed nor checked against the grid, and idents without a designator use up
        // no slot.
        if (++ends_found > kMaxRunwayEntries) continue;
        double latitude = source.latitude, longitude = source.longitude;
        // Half a position is no use: with either coordinate absent, the end stays at the airport's
        // point set above.
        if (!end.latitude || !end.longitude) {
          ++placed.unplaced;
        } else if (!end_within_reach(source, *end.latitude, *end.longitude, runway.length_ft)) {
          ++placed.untrusted;
        } else {
          ++placed.at_threshold;
          latitude = *end.latitude;
          longitude = *end.longitude;
        }
        std::optional<GridPoint> point = project(latitude, longitude);
        std::optional<uint32_t> east = point ? stored_coordinate(point->east) : std::nullopt;
        std::optional<uint32_t> north = point ? stored_coordinate(point->north) : std::nullopt;
        // One end outside the grid rejects the whole airport, not just that end.
        if (!east || !north) {
          off_grid = true;
          continue;
        }
        airport.runways.push_back(
            {*designator, *east, *north, clamp16(runway.length_ft), clamp16(runway.width_ft)});
      }
    }
    if (off_grid) {
      ++counts.off_grid;
      continue;
    }
    // Off-grid airports have already left, so an empty list here means that no ident gave a
    // designator.
    if (airport.runways.empty()) {
      ++counts.no_runway;
      continue;
    }
    // With 24 usable ends, 20 are written and 4 are counted as dropped.
    if (ends_found > kMaxRunwayEntries) {
      counts.runways_dropped += ends_found - kMaxRunwayEntries;
      ++counts.airports_over_limit;
    }
    counts.ends += airport.runways.size();
    counts.ends_at_threshold += placed.at_threshold;
    counts.ends_unplaced += placed.unplaced;
    counts.ends_untrusted += placed.untrusted;
    if (placed.untrusted) ++counts.airports_untrusted;
    airports.push_back(std::move(airport));
    // Pushed in the same step as the airport, so both lists share their indexes;
    // sort_into_index_order() and codes_table() rely on that.
    if (codes) codes->push_back({source.icao, source.faa, source.iata, source.state, source.municipality});
  }
  // Set, not added to, unlike the other counters, which build on whatever the caller passed in.
  counts.airports = airports.size();
  return airports;
}

}  // namespace airportdb
