#pragma once
// Turns the source airports into the records that tavo reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "airport_data/airport_writer.h"
#include "tools/airportdb/codes.h"
#include "tools/airportdb/sources.h"

namespace airportdb {

// The designator byte of a runway end's ident, or nullopt for an ident
// that names no runway of 1-36. Numbers keep L (0x40 + n), R (0x80 + n) and
// C (0xC0 + n); other one-letter suffixes (W water, U ultralight, S STOL,
// ...) are dropped; the compass idents N, NE, E, SE, S, SW, W and NW become
// 36, 5, 9, 14, 18, 23, 27 and 32. Helipads ("H1") and the rest name no
// runway.
std::optional<uint8_t> designator_byte(std::string_view ident);

// A runway end's position is trusted when it lies within the runway's
// length and this much more of the airport's own point; one farther off
// (a typing slip in a source, a degree off) is placed at that point instead.
constexpr double kEndReachBeyondLengthMetres = 2000;

// The distance in metres between two points (great circle, on the mean
// earth radius).
double distance_metres(double latitude1, double longitude1, double latitude2, double longitude2);

// Whether an end at that position is trusted for a runway of that length.
bool end_within_reach(const SourceAirport& airport, double latitude, double longitude, long length_ft);

// What the build wrote, and why airports of the sources are not in the files.
struct BuildCounts {
  size_t airports = 0;             // written
  size_t not_us = 0;               // of another country
  size_t not_an_airport = 0;       // closed, heliport, balloon port
  size_t no_runway = 0;            // no runway end with a designator
  size_t no_name = 0;              // an empty name, or one that starts with a character no bucket holds
  size_t off_grid = 0;             // outside the 16-bit grid
  size_t ends = 0;                 // runway ends written
  size_t ends_at_threshold = 0;    // at their own position
  size_t ends_unplaced = 0;        // at the airport's point: the sources have no position
  size_t ends_untrusted = 0;       // at the airport's point: theirs lies too far off
  size_t airports_untrusted = 0;   // airports with such an end
  size_t runways_dropped = 0;      // runway ends past the twentieth of an airport
  size_t airports_over_limit = 0;  // airports with more than twenty
};

// The airports that tavo lists: US airports (not closed, heliports or
// balloon ports) with at least one runway end whose ident reads as a
// designator. Each such end is one runway entry (the first 20 in the
// source's order), at its own threshold when the source has it and it is
// within reach, otherwise at the airport's own point; length and width in
// feet, clamped to 16 bits. With codes, the codes of each airport written
// go there, in the same order.
std::vector<airport_files::Airport> catalog(const std::vector<SourceAirport>& sources, BuildCounts& counts,
                                            std::vector<AirportCodes>* codes = nullptr);

}  // namespace airportdb
