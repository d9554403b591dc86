/*
 * Builds the index and the two data files in memory, then writes them to a folder.
 * build_airport_files checks each airport, sorts entries that point to the airports, then appends
 * each record to its region's data and an index record that holds its offset. Names are compared
 * as the reader will see them, so that both sides agree on bucket and order.
 */
#include "airport_data/airport_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/byte_order.h"

namespace airport_files {

namespace {

void put_u16(std::string& out, size_t at, uint16_t value) { platform::store_le16(out.data() + at, value); }
void put_u32(std::string& out, size_t at, uint32_t value) { platform::store_le32(out.data() + at, value); }

// The padding adds no zero byte, so a reader takes the full 50 characters unless the name itself
// holds one.
std::string stored_name(const std::string& name) {
  if (name.size() > kNameBytes) {
    throw std::invalid_argument("airport name longer than 50 bytes: " + name);
  }
  std::string field = name;
  field.resize(kNameBytes, ' ');
  return field;
}

// The name as the reader sees it: the field up to its first zero byte.
std::string_view visible_name(const std::string& field) {
  return std::string_view(field).substr(0, field.find('\0'));
}

std::string airport_record(const Airport& airport) {
  if (airport.runways.size() > 255) {
    throw std::invalid_argument("more than 255 runways: " + airport.name);
  }
  // Bytes that no field below covers stay zero.
  std::string record(kRecordHeaderBytes + kRunwayEntryBytes * airport.runways.size(), '\0');
  record[kRecordCount] = static_cast<char>(airport.runways.size());
  put_u16(record, kRecordElevation, static_cast<uint16_t>(airport.elevation));
  size_t entry = kRecordHeaderBytes;
  for (const Runway& runway : airport.runways) {
    record[entry + kRunwayDesignator] = static_cast<char>(runway.designator_byte);
    put_u32(record, entry + kRunwayEast, runway.east);
    put_u32(record, entry + kRunwayNorth, runway.north);
    put_u16(record, entry + kRunwayLength, static_cast<uint16_t>(runway.length));
    put_u16(record, entry + kRunwayWidth, static_cast<uint16_t>(runway.width));
    entry += kRunwayEntryBytes;
  }
  return record;
}

}  // namespace

Files build_airport_files(std::vector<Airport> airports) {
  struct Entry {
    std::string field;  // the stored 50-byte name
    uint16_t bucket;
    const Airport* airport;
  };
  std::vector<Entry> entries;
  entries.reserve(airports.size());
  for (const Airport& airport : airports) {
    if (airport.region > 1) {
      throw std::invalid_argument("region must be 0 (east) or 1 (west): " + airport.name);
    }
    std::string field = stored_name(airport.name);
    // The bucket comes from the padded text: "A" gives 36 x 10 + 0 for the blank = 360, and an
    // empty name gives 0.
    uint16_t bucket = bucket_number(visible_name(field));
    if (bucket >= kBucketCount) {
      throw std::invalid_argument("name has no bucket: " + airport.name);
    }
    // The pointer stays valid because airports is not changed again before the function returns.
    entries.push_back({std::move(field), bucket, &airport});
  }
  // The sort is stable, so airports whose names compare equal keep the order they were given in.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.bucket != b.bucket) return a.bucket < b.bucket;
    return compare_names(visible_name(a.field), visible_name(b.field)) < 0;
  });

  Files files;
  files.lup.assign(kBucketTableBytes, '\0');
  for (const Entry& entry : entries) {
    std::string& data = entry.airport->region == 0 ? files.east : files.west;
    uint32_t data_offset = static_cast<uint32_t>(data.size());
    data += airport_record(*entry.airport);

    size_t at = files.lup.size();
    size_t table_slot = size_t{entry.bucket} * 4;
    // A zero slot marks a bucket not met so far: no index record lies at 0, since the table fills
    // the first 5184 bytes. Only the first record of a bucket sets its slot; the others of that
    // bucket follow it.
    if (files.lup.compare(table_slot, 4, std::string(4, '\0')) == 0) {
      put_u32(files.lup, table_slot, static_cast<uint32_t>(at));
    }
    files.lup.append(kIndexRecordBytes, '\0');
    files.lup[at + kIndexRegion] = static_cast<char>(entry.airport->region);
    put_u32(files.lup, at + kIndexOffset, data_offset);
    files.lup.replace(at + kIndexName, kNameBytes, entry.field);
  }
  return files;
}

void write_airport_files(const std::filesystem::path& folder, const Files& files) {
  const std::pair<const char*, const std::string*> outputs[] = {
      {"USA.LUP", &files.lup}, {"EAST.APD", &files.east}, {"WEST.APD", &files.west}};
  for (const auto& [name, bytes] : outputs) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
  }
}

}  // namespace airport_files
