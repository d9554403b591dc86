#include "tools/airportdb/data_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "airport_data/airport_text.h"
#include "airport_data/index_format.h"
#include "platform/byte_order.h"
#include "platform/dos_names.h"

namespace airportdb {

namespace {

using namespace airport_files;

constexpr size_t kRecordReadBytes = 512;  // what tavo reads of a record

uint32_t read_u32(const std::string& bytes, size_t at) { return platform::load_le32(bytes.data() + at); }
int16_t read_i16(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(platform::load_le16(bytes.data() + at));
}

// The folder's file of that name as a DOS open finds it.
std::filesystem::path dos_name(const std::filesystem::path& folder, const std::string& name) {
  return folder / platform::match_dos_name(folder.string(), name).value_or(name);
}

std::optional<std::string> read_whole(const std::filesystem::path& path) {
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

DataFiles::DataFiles(const std::filesystem::path& folder) {
  std::optional<std::string> lup = read_whole(dos_name(folder, "usa.lup"));
  if (!lup) throw DataError((folder / "USA.LUP").string() + ": cannot be read");
  lup_ = std::move(*lup);
  // tavo tells which data files it has from a directory search that must
  // report the exact upper-case names; it opens them by their lower-case
  // names, found as DOS finds them.
  bool has_east = std::filesystem::is_regular_file(folder / "EAST.APD");
  bool has_west = std::filesystem::is_regular_file(folder / "WEST.APD");
  if (has_east && !has_west) region_mode_ = 1;
  if (has_west && !has_east) region_mode_ = 2;
  east_ = read_whole(dos_name(folder, "east.apd"));
  west_ = read_whole(dos_name(folder, "west.apd"));
  if (const std::optional<std::string> table = read_whole(dos_name(folder, kCodesFileName))) {
    try {
      codes_ = parse_codes_table(*table);
    } catch (const std::runtime_error& error) {
      throw DataError((folder / kCodesFileName).string() + ": " + error.what());
    }
  }
}

std::optional<AirportCodes> DataFiles::codes(const IndexLine& line) const {
  const auto found = codes_.find(RecordPlace{line.region, line.offset});
  if (found == codes_.end()) return std::nullopt;
  return found->second;
}

std::vector<IndexLine> DataFiles::with_code(const std::string& code) const {
  std::vector<IndexLine> lines;
  for (IndexLine& line : all_lines()) {
    const std::optional<AirportCodes> found = codes(line);
    if (found && has_code(*found, code)) lines.push_back(std::move(line));
  }
  return lines;
}

uint32_t DataFiles::bucket_entry(size_t bucket) const {
  // Entries that a short file does not supply are zero, as at tavo's start.
  size_t at = bucket * 4;
  return at + 4 <= lup_.size() ? read_u32(lup_, at) : 0;
}

std::vector<IndexLine> DataFiles::lines_from(uint32_t offset, const std::string* skip_below,
                                             size_t limit) const {
  std::vector<IndexLine> lines;
  // Whole records only, from the offset to the end of the file.
  for (size_t at = offset; at + kIndexRecordBytes <= lup_.size() && lines.size() < limit;
       at += kIndexRecordBytes) {
    IndexLine line;
    line.name = std::string(name_field(reinterpret_cast<const uint8_t*>(lup_.data() + at + kIndexName)));
    if (skip_below && compare_names(line.name, *skip_below) < 0) continue;
    skip_below = nullptr;  // the page starts at the first name not below the text
    line.region = static_cast<uint8_t>(lup_[at + kIndexRegion]);
    line.offset = read_u32(lup_, at + kIndexOffset);
    if (region_mode_ == 1 && line.region == 1) continue;
    if (region_mode_ == 2 && line.region == 0) continue;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<IndexLine> DataFiles::search(const std::string& text, size_t limit) const {
  size_t bucket = text.empty() ? 0 : bucket_number(text);
  while (bucket < kBucketCount && bucket_entry(bucket) == 0) ++bucket;
  if (bucket >= kBucketCount) return {};
  return lines_from(bucket_entry(bucket), text.size() > 2 ? &text : nullptr, limit);
}

std::vector<IndexLine> DataFiles::all_lines() const { return search("", SIZE_MAX); }

AirportView DataFiles::airport(const IndexLine& line) const {
  bool east_file = region_mode_ == 1 || (region_mode_ == 0 && line.region == 0);
  const std::optional<std::string>& data = east_file ? east_ : west_;
  if (!data) throw DataError(east_file ? "EAST.APD cannot be read" : "WEST.APD cannot be read");

  // tavo reads up to 512 bytes at the offset; what the file does not supply
  // reads as zero.
  std::string record(kRecordReadBytes, '\0');
  if (line.offset < data->size()) data->copy(record.data(), kRecordReadBytes, line.offset);

  AirportView view;
  view.line = line;
  view.elevation = read_i16(record, kRecordElevation);
  size_t count = static_cast<unsigned char>(record[kRecordCount]);
  count = std::min<size_t>(count, kMaxReadRunways);
  for (size_t i = 0; i < count; ++i) {
    size_t entry = kRecordHeaderBytes + kRunwayEntryBytes * i;
    RunwayView runway;
    runway.designator_byte = static_cast<uint8_t>(record[entry + kRunwayDesignator]);
    char designator[3];
    runway_designator(runway.designator_byte, designator);
    runway.designator.assign(designator, 3);
    runway.length = read_i16(record, entry + kRunwayLength);
    runway.width = read_i16(record, entry + kRunwayWidth);
    runway.east = read_u32(record, entry + kRunwayEast);
    runway.north = read_u32(record, entry + kRunwayNorth);
    view.runways.push_back(std::move(runway));
  }
  if (!view.runways.empty()) {
    view.east = view.runways.front().east;
    view.north = view.runways.front().north;
  }
  return view;
}

}  // namespace airportdb
