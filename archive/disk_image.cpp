/*
 * Plans, writes and reads back sets of disk files whose data areas join into one byte sequence.
 * plan_disk_set turns member sizes into table entries and data-area sizes, which build_disk_set
 * and the streaming write_disk_set fill with bytes. For reading, DiskSetFiles or DiskSetImage
 * supplies the bytes, parse_disk_set makes a layout of them, and DiskSetCursor walks from a
 * member's start across the disks. Disks count from 1 in file names and table entries, but from 0
 * as indexes.
 */
#include "archive/disk_image.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/byte_order.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/host_files.h"
#include "platform/letter_case.h"
#include "platform/output_file.h"

namespace fs = std::filesystem;

namespace {

// The disk file that a DOS open of name in folder finds; nullopt when there
// is none or it is not a regular file.
std::optional<fs::path> find_disk_file(const fs::path& folder, const std::string& name) {
  const std::optional<std::string> found = platform::match_dos_name(folder.string(), name);
  std::error_code error;
  if (!found || !fs::is_regular_file(folder / *found, error)) return std::nullopt;
  return folder / *found;
}

// Removes every west.NN file of folder, in any letter case, that is not one
// of the set's disks: those above its last disk, and for its own disks a
// file under another letter case (on a folder that ignores case, that is
// the disk itself and stays).
void remove_other_disks(const fs::path& folder, size_t disks) {
  for (const std::string& name : platform::host_names(folder.string())) {
    const fs::path path = folder / name;
    for (int disk = 1; disk <= kMaxDisks; ++disk) {
      const std::string own = disk_file_name(disk);
      if (!platform::equal_ignoring_case(name, own)) continue;
      std::error_code error;
      // equivalent() looks at the set's own disk file, so this must run after the disks are in
      // place. With 2 disks, west.03 fails the first test and goes on to removal.
      if (static_cast<size_t>(disk) <= disks && (name == own || fs::equivalent(path, folder / own, error)))
        break;
      if (!fs::remove(path, error) && error) {
        throw std::system_error(error, "cannot remove '" + path.string() + "'");
      }
      break;
    }
  }
}

// One disk file, put in place whole: its header, then data_bytes from
// read_data.
void write_disk_file(const fs::path& folder, int disk, const std::string& header, uint64_t data_bytes,
                     const DataReader& read_data) {
  const std::string target = (folder / disk_file_name(disk)).string();
  platform::OutputFile file(folder.string());
  const auto check = [&](bool written) {
    if (!written) throw std::system_error(errno, std::generic_category(), "cannot write '" + target + "'");
  };
  check(file.write(reinterpret_cast<const uint8_t*>(header.data()), header.size()));
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(data_bytes, DiskSetCursor::kPieceBytes)));
  for (uint64_t left = data_bytes; left > 0;) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
    read_data(piece.data(), count);
    check(file.write(piece.data(), count));
    left -= count;
  }
  // Reached only when all the bytes are written: an exception from read_data or check leaves
  // earlier, before the file is given its final name.
  file.commit(target);
}

void make_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw std::system_error(error, "cannot create directory '" + folder.string() + "'");
}

}  // namespace

DiskSetPlan plan_disk_set(const std::vector<std::optional<uint64_t>>& member_sizes, uint32_t disk_bytes) {
  if (member_sizes.size() > static_cast<size_t>(kMaxMembers)) {
    throw std::length_error("more than " + std::to_string(kMaxMembers) + " members");
  }
  const uint64_t first_header = kDiskOneHeaderBytes + uint64_t{kEntryBytes} * member_sizes.size();
  // Equality is refused too, so first_capacity is at least 1 and the subtractions below cannot
  // wrap.
  if (disk_bytes <= first_header) {
    throw std::invalid_argument("a disk of " + std::to_string(disk_bytes) +
                                " bytes leaves no room for data after the member table of " +
                                std::to_string(first_header) + " bytes");
  }
  // Every offset within a data area must fit the 24-bit start offset.
  constexpr uint64_t kMaxDataArea = uint64_t{kMaxStartOffset} + 1;
  const uint64_t first_capacity = std::min(disk_bytes - first_header, kMaxDataArea);
  const uint64_t capacity = std::min(uint64_t{disk_bytes} - kDiskHeaderBytes, kMaxDataArea);
  const auto too_many_disks = [] {
    return std::length_error("the members need more than " + std::to_string(kMaxDisks) + " disks");
  };

  DiskSetPlan plan;
  uint64_t data = 0;
  for (const auto& size : member_sizes) {
    // A placeholder keeps its index in the table but adds nothing to data, so the next member
    // starts where it would have without it.
    if (!size) {
      plan.table.push_back(0);  // a placeholder
      continue;
    }
    uint64_t disk = 1;
    uint64_t offset = data;
    // Starts are positions in the joined sequence. With first_capacity 100 and capacity 120, data
    // 250 gives disk 2 + 150 / 120 = 3 and offset 150 % 120 = 30; data 100 gives disk 2 and offset
    // 0, not the end of disk 1.
    if (data >= first_capacity) {
      disk = 2 + (data - first_capacity) / capacity;
      offset = (data - first_capacity) % capacity;
    }
    if (disk > static_cast<uint64_t>(kMaxDisks)) throw too_many_disks();
    plan.table.push_back(make_entry(static_cast<uint32_t>(disk), static_cast<uint32_t>(offset)));
    data += *size;
  }

  // Disk 1 gets its entry even when there is no data, since it carries the member table; a later
  // disk is added only while bytes are left, so none of those is empty.
  uint64_t taken = std::min(first_capacity, data);
  plan.data_sizes.push_back(static_cast<uint32_t>(taken));
  while (taken < data) {
    if (plan.data_sizes.size() == static_cast<size_t>(kMaxDisks)) throw too_many_disks();
    const uint64_t part = std::min(capacity, data - taken);
    plan.data_sizes.push_back(static_cast<uint32_t>(part));
    taken += part;
  }
  return plan;
}

DiskSetImage build_disk_set(const std::vector<std::optional<std::vector<uint8_t>>>& members,
                            uint32_t disk_bytes) {
  std::vector<std::optional<uint64_t>> sizes;
  std::string data;
  // sizes and data grow in the same loop because the plan's offsets hold only for members joined
  // in this order. An empty member gets a real table entry, unlike a placeholder.
  for (const auto& member : members) {
    sizes.push_back(member ? std::optional<uint64_t>(member->size()) : std::nullopt);
    if (member) data.append(member->begin(), member->end());
  }
  const DiskSetPlan plan = plan_disk_set(sizes, disk_bytes);

  DiskSetImage image;
  size_t taken = 0;
  for (size_t disk = 0; disk < plan.data_sizes.size(); ++disk) {
    std::string file;
    platform::append_le32(file, plan.data_sizes[disk]);
    if (disk == 0) {
      platform::append_le16(file, static_cast<uint16_t>(members.size()));
      for (uint32_t entry : plan.table) platform::append_le32(file, entry);
    }
    file.append(data, taken, plan.data_sizes[disk]);
    taken += plan.data_sizes[disk];
    image.disks.push_back(std::move(file));
  }
  return image;
}

void write_disk_set(const fs::path& folder, const DiskSetPlan& plan, const DataReader& read_data) {
  make_folder(folder);
  for (size_t disk = 0; disk < plan.data_sizes.size(); ++disk) {
    std::string header;
    platform::append_le32(header, plan.data_sizes[disk]);
    if (disk == 0) {
      platform::append_le16(header, static_cast<uint16_t>(plan.table.size()));
      for (uint32_t entry : plan.table) platform::append_le32(header, entry);
    }
    write_disk_file(folder, static_cast<int>(disk + 1), header, plan.data_sizes[disk], read_data);
  }
  // Runs last: if a disk cannot be written, the exception leaves before any file is removed here.
  remove_other_disks(folder, plan.data_sizes.size());
}

void write_disk_set(const fs::path& folder, const DiskSetImage& image) {
  make_folder(folder);
  for (size_t i = 0; i < image.disks.size(); ++i) {
    const std::string& bytes = image.disks[i];
    size_t taken = 0;
    // The header is empty because the image's bytes already include it. The lambda keeps its place
    // in taken between calls, since write_disk_file asks for the bytes in pieces.
    write_disk_file(folder, static_cast<int>(i + 1), "", bytes.size(), [&](uint8_t* into, size_t count) {
      std::memcpy(into, bytes.data() + taken, count);
      taken += count;
    });
  }
  remove_other_disks(folder, image.disks.size());
}

std::span<const uint8_t> DiskSetImage::bytes(size_t disk, uint64_t offset, size_t count,
                                             std::vector<uint8_t>&) const {
  const std::string& file = disks[disk];
  // Tested first so that file.size() - offset below cannot wrap. The view returned points into the
  // string and holds only while that string is unchanged.
  if (offset >= file.size()) return {};
  const auto* at = reinterpret_cast<const uint8_t*>(file.data()) + offset;
  return {at, static_cast<size_t>(std::min<uint64_t>(count, file.size() - offset))};
}

DiskSetFiles::DiskSetFiles(const fs::path& folder) {
  for (int disk = 1; disk <= kMaxDisks; ++disk) {
    const auto path = find_disk_file(folder, disk_file_name(disk));
    // The numbering must have no gap: with west.01 and west.03 present, only the first is opened.
    if (!path) break;
    const int fd = host_files::open_for_reading(path->string());
    if (fd < 0)
      throw std::system_error(errno, std::generic_category(), "cannot open '" + path->string() + "'");
    fds_.push_back(fd);
    paths_.push_back(*path);
    std::error_code error;
    const uint64_t size = fs::file_size(*path, error);
    if (error) throw std::system_error(error, "cannot read '" + path->string() + "'");
    // fds_, paths_ and sizes_ grow together, so one index serves all three. The size is the one
    // found at opening, which bytes() takes as its limit.
    sizes_.push_back(size);
  }
  if (fds_.empty()) throw std::runtime_error("no " + disk_file_name(1) + " in " + folder.string());
}

DiskSetFiles::~DiskSetFiles() {
  for (int fd : fds_) close(fd);
}

std::span<const uint8_t> DiskSetFiles::bytes(size_t disk, uint64_t offset, size_t count,
                                             std::vector<uint8_t>& buffer) const {
  if (offset >= sizes_[disk]) return {};
  count = static_cast<size_t>(std::min<uint64_t>(count, sizes_[disk] - offset));
  // The buffer only grows, so it may be longer than what is read; the returned span gives the true
  // length and holds until the buffer is used again.
  if (buffer.size() < count) buffer.resize(count);
  size_t done = 0;
  while (done < count) {
    const long long got =
        platform::host::read_at(fds_[disk], offset + done, buffer.data() + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throw std::system_error(errno, std::generic_category(), "cannot read '" + paths_[disk].string() + "'");
    if (got == 0) break;  // the file became shorter
    done += static_cast<size_t>(got);
  }
  return {buffer.data(), done};
}

DiskSetImage read_disk_set(const fs::path& folder) {
  const DiskSetFiles files(folder);
  DiskSetImage image;
  std::vector<uint8_t> buffer;
  for (size_t disk = 0; disk < files.disk_count(); ++disk) {
    const std::span<const uint8_t> bytes = files.bytes(disk, 0, files.disk_size(disk), buffer);
    image.disks.emplace_back(bytes.begin(), bytes.end());
  }
  return image;
}

namespace {

// The header of disk i (and on disk 1 the member table) into layout, with
// what is wrong with it.
void parse_disk(const DiskBytes& disks, size_t i, ParsedDiskSet& layout, std::vector<uint8_t>& buffer) {
  auto problem = [&](std::string text) { layout.problems.push_back(std::move(text)); };
  const uint64_t file_size = disks.disk_size(i);
  const std::string name = disk_file_name(static_cast<int>(i + 1));
  uint32_t data_size = 0;
  uint32_t data_start = kDiskHeaderBytes;
  // head may be a view of buffer, which the read of the table below fills anew, so data_size and
  // the count are taken out of it first.
  const std::span<const uint8_t> head = disks.bytes(i, 0, kDiskOneHeaderBytes, buffer);
  if (head.size() < kDiskHeaderBytes) {
    problem(name + ": the disk header is cut short (" + std::to_string(file_size) + " bytes)");
  } else {
    data_size = platform::load_le32(head.data() + kDataSizeOffset);
  }
  if (i == 0 && head.size() >= kDiskHeaderBytes && head.size() < kDiskOneHeaderBytes) {
    problem(name + ": the member count is cut short");
  } else if (i == 0 && head.size() == kDiskOneHeaderBytes) {
    unsigned count = platform::load_le16(head.data() + kMemberCountOffset);
    if (count > static_cast<unsigned>(kMaxMembers)) {
      problem(name + ": member count " + std::to_string(count) + " is above " + std::to_string(kMaxMembers));
    }
    // Counts the entries that are whole: 30 bytes after the header give 30 / 4 = 7, so a stored
    // count of 10 is cut to 7.
    const uint64_t whole = (file_size - kDiskOneHeaderBytes) / kEntryBytes;
    if (count > whole) {
      problem(name + ": the member table of " + std::to_string(count) +
              " entries runs past the end of the file");
      count = static_cast<unsigned>(whole);
    }
    const std::span<const uint8_t> table =
        disks.bytes(i, kDiskOneHeaderBytes, size_t{kEntryBytes} * count, buffer);
    // The read can bring less than the file size promised, so the count follows the bytes that
    // came.
    count = static_cast<unsigned>(table.size() / kEntryBytes);
    for (unsigned m = 0; m < count; ++m) {
      const uint32_t value = platform::load_le32(table.data() + size_t{kEntryBytes} * m);
      layout.members.push_back(MemberEntry{static_cast<unsigned>(entry_disk(value)), entry_offset(value)});
    }
    data_start = kDiskOneHeaderBytes + kEntryBytes * count;
  }
  // Added even for a cut-short header, with data_size 0, so that both lists keep one entry per
  // disk; check_entries and DiskSetCursor index them by disk number.
  layout.data_sizes.push_back(data_size);
  layout.data_starts.push_back(data_start);
  if (file_size < kDiskHeaderBytes || (i == 0 && file_size < kDiskOneHeaderBytes)) return;

  const uint64_t held = file_size >= data_start ? file_size - data_start : 0;
  if (data_size == 0 && !(i == 0 && disks.disk_count() == 1)) problem(name + ": the data area is empty");
  if (held < data_size) {
    problem(name + ": the data area holds " + std::to_string(held) + " bytes, the header says " +
            std::to_string(data_size));
  } else if (held > data_size) {
    problem(name + ": " + std::to_string(held - data_size) + " bytes after the data area");
  }
}

// What is wrong with the member table's entries. A member on a disk that is
// missing is told with the first disk missing, after which none is read.
void check_entries(const DiskBytes& disks, ParsedDiskSet& layout) {
  const std::string missing = disk_file_name(static_cast<int>(disks.disk_count() + 1));
  for (size_t m = 0; m < layout.members.size(); ++m) {
    const MemberEntry& entry = layout.members[m];
    if (entry.is_placeholder()) continue;
    const std::string what = "member " + std::to_string(m) + ": ";
    const std::string start = disk_file_name(static_cast<int>(entry.start_disk));
    std::string problem;
    // The order matters: the first three tests leave only disks that were parsed, so
    // data_sizes[start_disk - 1] exists in the last one. An offset equal to the data size passes,
    // because the cursor then moves on to the next disk.
    if (entry.start_disk == 0 || entry.start_disk > static_cast<unsigned>(kMaxDisks)) {
      problem = "start disk " + std::to_string(entry.start_disk) + " lies outside 1 to 99";
    } else if (entry.start_disk == disks.disk_count() + 1) {
      problem = "starts on " + start + ", which is missing";
    } else if (entry.start_disk > disks.disk_count()) {
      problem = "starts on " + start + ", after " + missing + ", which is missing";
    } else if (entry.start_offset > kMaxStartOffset) {
      problem = "start offset " + std::to_string(entry.start_offset) + " has its highest bit set";
    } else if (entry.start_offset > layout.data_sizes[entry.start_disk - 1]) {
      problem =
          "start offset " + std::to_string(entry.start_offset) + " lies beyond the data area of " + start;
    }
    if (!problem.empty()) layout.problems.push_back(what + problem);
  }
}

}  // namespace

ParsedDiskSet parse_disk_set(const DiskBytes& disks) {
  ParsedDiskSet layout;
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < disks.disk_count(); ++i) parse_disk(disks, i, layout, buffer);
  check_entries(disks, layout);
  return layout;
}

DiskSetCursor::DiskSetCursor(const DiskBytes& disks, const ParsedDiskSet& layout, const MemberEntry& start)
    : disks_(&disks), layout_(&layout), disk_(start.start_disk), offset_(start.start_offset) {
  // disk_ counts from 1, so 0 and too high a number are caught before the list is indexed. Such a
  // cursor starts out as run out and gives only zero bytes.
  if (disk_ == 0 || disk_ > layout.data_sizes.size() || offset_ > layout.data_sizes[disk_ - 1]) {
    ran_out_ = true;
  }
}

// Lends the next run of bytes of the data: the rest of the piece, or a new
// piece of the current disk's data area as far as its file holds it, moving
// on to the next disk at the end of one. False when no byte is left.
bool DiskSetCursor::refill() {
  if (ran_out_) return false;
  if (piece_.empty()) {
    // A loop and not a single step, because a disk with an empty data area is passed over as well.
    // Reaching the end of the last disk's area is the end of the data.
    while (offset_ >= layout_->data_sizes[disk_ - 1]) {
      if (disk_ == layout_->data_sizes.size()) {
        ran_out_ = true;
        return false;
      }
      ++disk_;
      offset_ = 0;
    }
    const uint64_t at = uint64_t{layout_->data_starts[disk_ - 1]} + offset_;
    const uint64_t wanted = std::min<uint64_t>(layout_->data_sizes[disk_ - 1] - offset_, kPieceBytes);
    piece_ = disks_->bytes(disk_ - 1, at, static_cast<size_t>(wanted), buffer_);
    if (piece_.empty()) {  // the disk file is shorter than its data_size
      ran_out_ = true;
      return false;
    }
    // offset_ moves past the whole piece at once, though its bytes are lent later. After a piece
    // shorter than wanted, the next read starts where the file ended and brings none.
    offset_ += static_cast<uint32_t>(piece_.size());
  }
  // left_ is 16 bits wide, so a full piece of 65536 bytes is lent as 65535 and then 1. A new piece
  // is read only when the last run is used up, so buffer_ is not overwritten under next_.
  const size_t run = std::min<size_t>(piece_.size(), 0xFFFF);
  next_ = piece_.data();
  left_ = static_cast<uint16_t>(run);
  piece_ = piece_.subspan(run);
  return true;
}
// held() hands out the addresses of next_ and left_, so a decoder can advance them between calls
// and this goes on from there. All n bytes of dest are set, with zeros once the data ends.
int DiskSetCursor::operator()(uint8_t* dest, uint16_t n) {
  bool first_came = false;
  for (uint16_t i = 0; i < n; ++i) {
    const bool came = left_ != 0 || refill();
    if (i == 0) first_came = came;
    if (came) {
      dest[i] = *next_++;
      --left_;
    } else {
      dest[i] = 0;
    }
  }
  if (n == 0) return 0;
  // A read that ends partway still returns its first byte, 0 to 255; -1 means that not even that
  // one came. ran_out() tells of the shortfall in both cases.
  return first_came ? dest[0] : -1;
}
