/*
 * Decodes one record's bytes into an AirportInfo, reading little-endian fields at the offsets of
 * index_format.h; with 20 runways at most it stays within the first 17 + 21 x 20 = 437 bytes.
 */
#include "airport_data/airport_record.h"

#include "airport_data/airport_text.h"
#include "platform/byte_order.h"

using namespace airport_files;

namespace {

int16_t read_i16(const uint8_t* at) { return static_cast<int16_t>(platform::load_le16(at)); }

}  // namespace

void fill_airport_info(const uint8_t* record, AirportInfo& info) {
  uint8_t count = record[kRecordCount];
  info.runway_count = count < kMaxRunways ? count : kMaxRunways;
  info.elevation = read_i16(record + kRecordElevation);
  if (count >= 1) {
    info.east = platform::load_le32(record + kRecordHeaderBytes + kRunwayEast);
    info.north = platform::load_le32(record + kRecordHeaderBytes + kRunwayNorth);
  } else {
    // No runway, no position: nothing of the previous airport stays.
    info.east = 0;
    info.north = 0;
  }
  // Slots from runway_count on keep what they held before, so a user of info must stop at that
  // count.
  for (int i = 0; i < info.runway_count; ++i) {
    const uint8_t* entry = record + kRecordHeaderBytes + kRunwayEntryBytes * i;
    RunwayInfo& runway = info.runways[i];
    runway_designator(entry[kRunwayDesignator], runway.designator);
    runway.length = read_i16(entry + kRunwayLength);
    runway.width = read_i16(entry + kRunwayWidth);
  }
}
