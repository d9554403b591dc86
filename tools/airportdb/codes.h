#pragma once
// The codes table: each airport's ICAO, FAA (or local) and IATA codes, state
// and municipality, in CODES.TSV beside the three files that tavo reads,
// which stay as they are. A row names its airport as tavo's index does: the
// data file (east or west) and the record's offset in it.
//
//   region<TAB>offset<TAB>icao<TAB>faa<TAB>iata<TAB>state<TAB>municipality
//
// after a header line of those names; text in UTF-8, an empty field for an
// unknown value.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "airport_data/airport_writer.h"

namespace airportdb {

constexpr const char* kCodesFileName = "CODES.TSV";

struct AirportCodes {
  std::string icao, faa, iata;  // "KJFK", "JFK", "JFK"; empty when none
  std::string state;            // "NY"
  std::string municipality;     // "New York"
  friend bool operator==(const AirportCodes&, const AirportCodes&) = default;
};

// Where an airport's record is: region byte (0 east, 1 west) and offset.
using RecordPlace = std::pair<uint8_t, uint32_t>;

// Puts airports (and their codes, kept alongside) into the order in which
// the writer lays out the index and the data files, so that the k-th
// record of the index is the k-th airport.
void sort_into_index_order(std::vector<airport_files::Airport>& airports, std::vector<AirportCodes>& codes);

// The table's text for airports in index order and the files made of them.
// Throws std::logic_error when the files do not hold those airports.
std::string codes_table(const std::vector<airport_files::Airport>& airports,
                        const std::vector<AirportCodes>& codes, const airport_files::Files& files);

// The rows of a table's text. Throws std::runtime_error for a malformed line.
std::map<RecordPlace, AirportCodes> parse_codes_table(const std::string& text);

// Whether a text matches a code of the airport: ICAO, FAA or IATA, without
// regard to letter case.
bool has_code(const AirportCodes& codes, const std::string& text);

}  // namespace airportdb
