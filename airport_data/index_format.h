#pragma once
// The layout of the airport files (USA.LUP, EAST.APD, WEST.APD) and the rules
// that the reader and the writer must share: the bucket rule and the name
// order of the index.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace airport_files {

// USA.LUP: a table of bucket offsets, then the index records.
constexpr int kBucketCount = 1296;  // 36 x 36: two letters or digits
constexpr size_t kBucketTableBytes = kBucketCount * 4;
constexpr size_t kIndexRecordBytes = 58;
constexpr size_t kIndexRegion = 0;  // 0 east file, 1 west file
constexpr size_t kIndexOffset = 1;  // the record's offset in that file
constexpr size_t kIndexName = 8;
constexpr size_t kNameBytes = 50;

// EAST.APD / WEST.APD: an airport record is a header and its runway entries.
constexpr size_t kRecordHeaderBytes = 17;
constexpr size_t kRecordCount = 0;
constexpr size_t kRecordElevation = 3;
constexpr size_t kRunwayEntryBytes = 21;
constexpr size_t kRunwayDesignator = 0;
constexpr size_t kRunwayEast = 1;
constexpr size_t kRunwayNorth = 5;
constexpr size_t kRunwayLength = 11;
constexpr size_t kRunwayWidth = 13;
// The runways a reader takes from one record; tavo's information screen and
// report hold no more.
constexpr int kMaxReadRunways = 20;
// The bytes a reader takes for one record: the header and more than
// kMaxReadRunways entries.
constexpr size_t kRecordReadBytes = 512;

// The bucket code of one character: digits 0-9, letters 10-35 either case,
// every byte below '0' (the upper half of the PC set included) 0, other
// bytes their value minus 0x37.
int bucket_code(char c);
// 36 x the first character's code, plus the second's when there is one.
// Texts that start with other than letters and digits can give 1296 or more,
// which no bucket holds.
uint16_t bucket_number(std::string_view name);

// The index order within a bucket: bytes compared unsigned with 'A'-'Z'
// taken as 'a'-'z'; a text that ends first is the smaller. Negative, zero
// or positive as a is below, equal to or above b.
int compare_names(std::string_view a, std::string_view b);

// A stored 50-byte name field as text: up to its first zero byte, never
// beyond the field.
std::string_view name_field(const uint8_t* field);

}  // namespace airport_files
