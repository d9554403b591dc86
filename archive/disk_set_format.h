#pragma once
// The layout of a disk set, shared by the installer's reader, the tools'
// writer and their checks. A set is the disk files west.01, west.02, ...;
// each begins with the size of its data area, disk 1 then with the member
// count and the member table, and the data areas of all disks, read in
// order, form one byte sequence that holds the packed members. Integers are
// little-endian.
#include <cstdint>
#include <cstdio>
#include <string>

// ---- The disk header ----

constexpr uint32_t kDataSizeOffset = 0;      // 4 bytes, every disk
constexpr uint32_t kMemberCountOffset = 4;   // 2 bytes, disk 1 only
constexpr uint32_t kDiskHeaderBytes = 4;     // data_size
constexpr uint32_t kDiskOneHeaderBytes = 6;  // data_size, member_count; then the table

// ---- The member table ----

// One entry a member: the disk of the member's first byte in the low 8
// bits, its offset in that disk's data area in the upper 24.
constexpr uint32_t kEntryBytes = 4;
inline int entry_disk(uint32_t entry) { return static_cast<int>(entry & 0xFF); }
inline uint32_t entry_offset(uint32_t entry) { return entry >> 8; }
inline uint32_t make_entry(uint32_t disk, uint32_t offset) { return disk | offset << 8; }

// ---- The limits ----

// The file names and the installer's prompt have room for two digits.
constexpr int kMaxDisks = 99;
constexpr int kMaxMembers = 8190;
constexpr uint32_t kMaxStartOffset = 0x7FFFFF;  // 24 bits, the highest one 0

// "west.01" for disk 1.
inline std::string disk_file_name(int disk) {
  char name[24];
  std::snprintf(name, sizeof name, "west.%02d", disk);
  return name;
}
