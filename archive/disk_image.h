#pragma once
// Disk sets as files: the member table on disk 1 and the data areas of
// west.01, west.02, ... that together form one byte sequence.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/disk_set_format.h"
#include "archive/packed_source.h"

// What fits a 1.44 MB floppy.
constexpr uint32_t kFloppyBytes = 1457664;

// The bytes of a set's disk files, wherever they are kept. Disk 0 is
// west.01.
class DiskBytes {
 public:
  virtual ~DiskBytes() = default;
  virtual size_t disk_count() const = 0;
  virtual uint64_t disk_size(size_t disk) const = 0;
  // Up to count bytes of a disk from offset, fewer only at its end: a view
  // of bytes held in memory, or of buffer after reading them into it.
  // Throws std::runtime_error when the file cannot be read.
  virtual std::span<const uint8_t> bytes(size_t disk, uint64_t offset, size_t count,
                                         std::vector<uint8_t>& buffer) const = 0;
};

// Disk files held whole in memory.
struct DiskSetImage : DiskBytes {
  std::vector<std::string> disks;  // file contents of west.01, west.02, ...

  size_t disk_count() const override { return disks.size(); }
  uint64_t disk_size(size_t disk) const override { return disks[disk].size(); }
  std::span<const uint8_t> bytes(size_t disk, uint64_t offset, size_t count,
                                 std::vector<uint8_t>& buffer) const override;
};

// The disk files west.01, west.02, ... of a folder, in order until the
// first missing one (names matched without regard to case), kept open and
// read in pieces as they are needed, so that memory does not grow with
// them. Throws std::runtime_error when west.01 is missing or a file cannot
// be opened.
class DiskSetFiles : public DiskBytes {
 public:
  explicit DiskSetFiles(const std::filesystem::path& folder);
  ~DiskSetFiles() override;
  DiskSetFiles(const DiskSetFiles&) = delete;
  DiskSetFiles& operator=(const DiskSetFiles&) = delete;

  size_t disk_count() const override { return fds_.size(); }
  uint64_t disk_size(size_t disk) const override { return sizes_[disk]; }
  std::span<const uint8_t> bytes(size_t disk, uint64_t offset, size_t count,
                                 std::vector<uint8_t>& buffer) const override;

 private:
  std::vector<std::filesystem::path> paths_;
  std::vector<int> fds_;
  std::vector<uint64_t> sizes_;
};

// Lays packed members out over disks. members[i] is member i; nullopt leaves
// the index to a placeholder that is never meant to be extracted. Each disk
// file is at most disk_bytes long (header included), and no data area
// longer than a 24-bit start offset can reach. A member that would start
// right at the end of a disk's data area is recorded at the start of the
// next disk. Throws std::length_error for more than kMaxMembers members or
// more than kMaxDisks disks, std::invalid_argument when disk 1 has no room
// for data after its member table.
DiskSetImage build_disk_set(const std::vector<std::optional<std::vector<uint8_t>>>& members,
                            uint32_t disk_bytes = kFloppyBytes);

// Where build_disk_set puts members of the given sizes (nullopt for a
// placeholder): the member table's entries and each disk's data-area size,
// for writers that stream the members instead of holding them. Throws as
// build_disk_set does.
struct DiskSetPlan {
  std::vector<uint32_t> table;
  std::vector<uint32_t> data_sizes;  // [0] is disk 1
};
DiskSetPlan plan_disk_set(const std::vector<std::optional<uint64_t>>& member_sizes,
                          uint32_t disk_bytes = kFloppyBytes);

// Writes a set's disk files west.01, west.02, ... into folder (created if
// missing), each under a temporary name until it is whole and flushed, then
// removes the west.NN files of the folder that are not this set's (higher
// numbers left by a larger set, and other letter cases of this set's
// names), so that the folder holds exactly this set. Throws
// std::runtime_error (std::system_error for a failed file) naming the file.
//
// The disk headers come from plan, which has an entry for every member; the
// data areas, in order, from read_data, which fills count bytes a call.
using DataReader = std::function<void(uint8_t* into, size_t count)>;
void write_disk_set(const std::filesystem::path& folder, const DiskSetPlan& plan,
                    const DataReader& read_data);
// The same for disk files held whole, written as they are (damaged ones
// too).
void write_disk_set(const std::filesystem::path& folder, const DiskSetImage& image);

// ---- Reading a set back ----

// One member table entry. A placeholder (see build_disk_set) is an entry of
// all zero bits: start disk 0 lies outside the format, so no real member
// can look like one.
struct MemberEntry {
  unsigned start_disk = 0;
  uint32_t start_offset = 0;
  bool is_placeholder() const { return start_disk == 0 && start_offset == 0; }
};

// The disk files of folder, as DiskSetFiles finds them, read whole.
DiskSetImage read_disk_set(const std::filesystem::path& folder);

// What the disk headers and the member table say, and what is wrong with
// them (one plain sentence per fault). Parsing takes what it can from a
// damaged set: a cut-short table gives the entries that are whole.
struct ParsedDiskSet {
  std::vector<MemberEntry> members;
  std::vector<uint32_t> data_sizes;   // [0] is disk 1; 0 where the header is cut short
  std::vector<uint32_t> data_starts;  // file offset of each disk's data area
  std::vector<std::string> problems;
};
ParsedDiskSet parse_disk_set(const DiskBytes& disks);

// Reads the data areas as one byte sequence from a given disk and offset:
// a PackedSource for unpack_member or the tools' decoding. Past the end of
// the data (the last disk, or a disk file cut short) it places zero bytes
// and remembers that it ran out, and on which disk. It takes the disks'
// bytes a piece of up to kPieceBytes at a time, and held() lends those of
// the piece that follow, up to 65535 at a time, so that the decoder takes
// them without a call each.
class DiskSetCursor {
 public:
  static constexpr size_t kPieceBytes = size_t{1} << 16;

  DiskSetCursor(const DiskBytes& disks, const ParsedDiskSet& layout, const MemberEntry& start);

  int operator()(uint8_t* dest, uint16_t n);
  HeldBytes held() { return HeldBytes{&next_, &left_}; }
  bool ran_out() const { return ran_out_; }
  unsigned disk() const { return disk_; }

 private:
  bool refill();

  const DiskBytes* disks_;
  const ParsedDiskSet* layout_;
  unsigned disk_;
  uint32_t offset_;  // data-area offset of the first byte after the piece
  std::vector<uint8_t> buffer_;
  std::span<const uint8_t> piece_;  // the bytes of the piece not yet lent
  const uint8_t* next_ = nullptr;
  uint16_t left_ = 0;
  bool ran_out_ = false;
};
