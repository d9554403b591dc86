/*
 * Ties each record of the airport index to its airport's codes through a tab-separated table,
 * keyed by region and record offset. Airports and codes go through sort_into_index_order()
 * together before the index files are built from them, because codes_table() pairs the k-th record
 * with the k-th airport and throws if they disagree. parse_codes_table() turns the text back into
 * a map by place, and has_code() tests one entry against a search text.
 */
#include "tools/airportdb/codes.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "airport_data/index_format.h"
#include "platform/byte_order.h"
#include "platform/letter_case.h"

namespace airportdb {

namespace {

using namespace airport_files;

// A value as one field: no tab or line end inside.
std::string field_text(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

// Needs a codes entry for each airport at the same index, and moves both lists by one set of keys
// so that the pairs stay together.
void sort_into_index_order(std::vector<Airport>& airports, std::vector<AirportCodes>& codes) {
  // The index's order: bucket, then the stored 50-byte name (blank-padded),
  // equal ones as they came, which is how the writer sorts.
  struct Keyed {
    std::string field;
    uint16_t bucket;
    size_t at;
  };
  std::vector<Keyed> keys;
  for (size_t i = 0; i < airports.size(); ++i) {
    std::string field = airports[i].name;
    // Pads short names only; a longer one keeps its full length.
    field.resize(std::max(field.size(), kNameBytes), ' ');
    const std::string_view visible = std::string_view(field).substr(0, field.find('\0'));
    keys.push_back({field, bucket_number(visible), i});
  }
  // Stable, so airports with equal names keep their incoming order; otherwise their codes could be
  // swapped without the name check in codes_table() noticing.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    if (a.bucket != b.bucket) return a.bucket < b.bucket;
    // Cut afresh for each comparison, since a view stored in the key would point into the loop's
    // local string, gone by now.
    const auto visible = [](const std::string& field) {
      return std::string_view(field).substr(0, field.find('\0'));
    };
    return compare_names(visible(a.field), visible(b.field)) < 0;
  });
  std::vector<Airport> sorted_airports;
  std::vector<AirportCodes> sorted_codes;
  for (const Keyed& key : keys) {
    // Each index occurs in just one key, so nothing is moved from twice.
    sorted_airports.push_back(std::move(airports[key.at]));
    sorted_codes.push_back(std::move(codes[key.at]));
  }
  airports = std::move(sorted_airports);
  codes = std::move(sorted_codes);
}

std::string codes_table(const std::vector<Airport>& airports, const std::vector<AirportCodes>& codes,
                        const Files& files) {
  const size_t records = (files.lup.size() - kBucketTableBytes) / kIndexRecordBytes;
  // Checked first, because the loop below indexes both lists by record number.
  if (records != airports.size() || codes.size() != airports.size()) {
    throw std::logic_error("the codes table does not match the index");
  }
  std::string text = "region\toffset\ticao\tfaa\tiata\tstate\tmunicipality\n";
  for (size_t k = 0; k < records; ++k) {
    const size_t at = kBucketTableBytes + k * kIndexRecordBytes;
    const auto region = static_cast<uint8_t>(files.lup[at + kIndexRegion]);
    const std::string_view name =
        name_field(reinterpret_cast<const uint8_t*>(files.lup.data() + at + kIndexName));
    std::string_view own = airports[k].name;
    // The stored name need only begin with the airport's own, so padding after it does no harm.
    // Comparing the region as well tells namesakes in east and west apart.
    if (region != airports[k].region || name.substr(0, own.size()) != own) {
      throw std::logic_error("the codes table does not match the index at " + airports[k].name);
    }
    const AirportCodes& c = codes[k];
    text += std::string(region == 0 ? "east" : "west") + "\t" +
            std::to_string(platform::load_le32(files.lup.data() + at + kIndexOffset)) + "\t" +
            field_text(c.icao) + "\t" + field_text(c.faa) + "\t" + field_text(c.iata) + "\t" +
            field_text(c.state) + "\t" + field_text(c.municipality) + "\n";
  }
  return text;
}

std::map<RecordPlace, AirportCodes> parse_codes_table(const std::string& text) {
  std::map<RecordPlace, AirportCodes> rows;
  std::istringstream lines(text);
  std::string line;
  long number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // The first line is skipped whatever it says. Blank lines are skipped too but still counted,
    // so an error gives the line's true number.
    if (number == 1 || line.empty()) continue;  // the header
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    // The last field has no tab after it. Empty fields are kept, so a row ending in a tab still
    // has its seventh, an empty municipality.
    fields.push_back(line.substr(from));
    // The field count is tested first, which keeps the indexing here and in the next condition
    // within bounds.
    const bool region_ok = fields.size() == 7 && (fields[0] == "east" || fields[0] == "west");
    // Digits only, as stoull would also accept leading blanks or a sign; with ten at most it can't
    // throw.
    if (!region_ok || fields[1].empty() || fields[1].size() > 10 ||
        !std::all_of(fields[1].begin(), fields[1].end(), [](char c) { return c >= '0' && c <= '9'; })) {
      throw std::runtime_error("line " + std::to_string(number) + ": not a row of codes");
    }
    const RecordPlace place{fields[0] == "east" ? 0 : 1, static_cast<uint32_t>(std::stoull(fields[1]))};
    // If a place occurs twice, the later row wins.
    rows[place] = AirportCodes{fields[2], fields[3], fields[4], fields[5], fields[6]};
  }
  return rows;
}

bool has_code(const AirportCodes& codes, const std::string& text) {
  // An airport may lack some codes, and an empty text would match those empty fields.
  if (text.empty()) return false;
  return platform::equal_ignoring_case(codes.icao, text) || platform::equal_ignoring_case(codes.faa, text) ||
         platform::equal_ignoring_case(codes.iata, text);
}

}  // namespace airportdb
