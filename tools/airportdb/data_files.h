#pragma once
// Reads USA.LUP, EAST.APD and WEST.APD as tavo does, for the find and dump
// commands: the index stream from a bucket, the search rule of the lookup
// dialog, and the airport records with their runways.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/airportdb/codes.h"

namespace airportdb {

class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IndexLine {
  std::string name;  // the 50-byte field up to its first zero byte, CP437
  uint8_t region;
  uint32_t offset;
};

struct RunwayView {
  uint8_t designator_byte;
  std::string designator;  // 3 characters, as tavo shows them: "9L ", "27R"
  int16_t length, width;
  uint32_t east, north;
};

struct AirportView {
  IndexLine line;
  int16_t elevation = 0;
  std::optional<uint32_t> east, north;  // the first runway's; none without runways
  std::vector<RunwayView> runways;
};

class DataFiles {
 public:
  // Reads the folder's files. Throws DataError when USA.LUP is missing or
  // the codes table is malformed.
  explicit DataFiles(const std::filesystem::path& folder);

  // tavo's region mode from the data files present: 0 both (or neither),
  // 1 EAST.APD only, 2 WEST.APD only.
  int region_mode() const { return region_mode_; }

  // The lines of tavo's list for a search text (CP437, 0-79 characters):
  // the first page for an empty text, otherwise the page that starts at
  // the text's bucket (or the next one that holds names) and, for more
  // than two characters, at the first name not below the text. At most
  // `limit` lines, passing over airports of a data file that is not there.
  std::vector<IndexLine> search(const std::string& text, size_t limit = 9) const;

  // Every line of the index, in its order.
  std::vector<IndexLine> all_lines() const;

  // The airport record of a line, as tavo loads it. Throws DataError when
  // its data file is missing.
  AirportView airport(const IndexLine& line) const;

  // Whether the folder has a codes table (CODES.TSV), and a line's codes
  // from it (nullopt without a table or a row).
  bool has_codes() const { return !codes_.empty(); }
  std::optional<AirportCodes> codes(const IndexLine& line) const;
  // The lines, in index order, of the airports with that ICAO, FAA or IATA
  // code (letter case ignored).
  std::vector<IndexLine> with_code(const std::string& code) const;

 private:
  uint32_t bucket_entry(size_t bucket) const;
  std::vector<IndexLine> lines_from(uint32_t offset, const std::string* skip_below, size_t limit) const;

  std::string lup_;
  std::optional<std::string> east_, west_;
  int region_mode_ = 0;
  std::map<RecordPlace, AirportCodes> codes_;
};

}  // namespace airportdb
