#include "archive/disk_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/byte_order.h"
#include "platform/dos_names.h"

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

std::string read_whole(const fs::path& path) {
  // One read into a string of the file's size; a file that turns out
  // longer or shorter is read to its end all the same.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  if (in) bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return bytes;
}

}  // namespace

DiskSetPlan plan_disk_set(const std::vector<std::optional<uint64_t>>& member_sizes, uint32_t disk_bytes) {
  if (member_sizes.size() > static_cast<size_t>(kMaxMembers)) {
    throw std::length_error("more than " + std::to_string(kMaxMembers) + " members");
  }
  const uint64_t first_header = kDiskOneHeaderBytes + uint64_t{kEntryBytes} * member_sizes.size();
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
    if (!size) {
      plan.table.push_back(0);  // a placeholder
      continue;
    }
    uint64_t disk = 1;
    uint64_t offset = data;
    if (data >= first_capacity) {
      disk = 2 + (data - first_capacity) / capacity;
      offset = (data - first_capacity) % capacity;
    }
    if (disk > static_cast<uint64_t>(kMaxDisks)) throw too_many_disks();
    plan.table.push_back(make_entry(static_cast<uint32_t>(disk), static_cast<uint32_t>(offset)));
    data += *size;
  }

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

void write_disk_set(const fs::path& folder, const DiskSetImage& image) {
  fs::create_directories(folder);
  for (size_t i = 0; i < image.disks.size(); ++i) {
    const fs::path path = folder / disk_file_name(static_cast<int>(i + 1));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.disks[i].data(), static_cast<std::streamsize>(image.disks[i].size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  for (int disk = static_cast<int>(image.disks.size()) + 1; disk <= kMaxDisks; ++disk) {
    while (auto stale = find_disk_file(folder, disk_file_name(disk))) {
      std::error_code error;
      if (!fs::remove(*stale, error)) throw std::runtime_error("cannot remove " + stale->string());
    }
  }
}

DiskSetImage read_disk_set(const fs::path& folder) {
  DiskSetImage image;
  for (int disk = 1; disk <= kMaxDisks; ++disk) {
    const auto path = find_disk_file(folder, disk_file_name(disk));
    if (!path) break;
    image.disks.push_back(read_whole(*path));
  }
  if (image.disks.empty()) {
    throw std::runtime_error("no " + disk_file_name(1) + " in " + folder.string());
  }
  return image;
}

ParsedDiskSet parse_disk_set(const DiskSetImage& image) {
  ParsedDiskSet layout;
  auto problem = [&](std::string text) { layout.problems.push_back(std::move(text)); };

  for (size_t i = 0; i < image.disks.size(); ++i) {
    const std::string& file = image.disks[i];
    const std::string name = disk_file_name(static_cast<int>(i + 1));
    uint32_t data_size = 0;
    uint32_t data_start = kDiskHeaderBytes;
    if (file.size() < kDiskHeaderBytes) {
      problem(name + ": the disk header is cut short (" + std::to_string(file.size()) + " bytes)");
    } else {
      data_size = platform::load_le32(file.data() + kDataSizeOffset);
    }
    if (i == 0) {
      if (file.size() < kDiskOneHeaderBytes) {
        if (file.size() >= kDiskHeaderBytes) problem(name + ": the member count is cut short");
      } else {
        unsigned count = platform::load_le16(file.data() + kMemberCountOffset);
        if (count > static_cast<unsigned>(kMaxMembers)) {
          problem(name + ": member count " + std::to_string(count) + " is above " + std::to_string(kMaxMembers));
        }
        const size_t whole = (file.size() - kDiskOneHeaderBytes) / kEntryBytes;
        if (count > whole) {
          problem(name + ": the member table of " + std::to_string(count) +
                  " entries runs past the end of the file");
          count = static_cast<unsigned>(whole);
        }
        for (unsigned m = 0; m < count; ++m) {
          const uint32_t value = platform::load_le32(file.data() + kDiskOneHeaderBytes + size_t{kEntryBytes} * m);
          layout.members.push_back(
              MemberEntry{static_cast<unsigned>(entry_disk(value)), entry_offset(value)});
        }
        data_start = kDiskOneHeaderBytes + kEntryBytes * count;
      }
    }
    layout.data_sizes.push_back(data_size);
    layout.data_starts.push_back(data_start);
    if (file.size() < kDiskHeaderBytes || (i == 0 && file.size() < kDiskOneHeaderBytes)) continue;

    const uint64_t held = file.size() >= data_start ? file.size() - data_start : 0;
    if (data_size == 0 && !(i == 0 && image.disks.size() == 1)) {
      problem(name + ": the data area is empty");
    }
    if (held < data_size) {
      problem(name + ": the data area holds " + std::to_string(held) + " bytes, the header says " +
              std::to_string(data_size));
    } else if (held > data_size) {
      problem(name + ": " + std::to_string(held - data_size) + " bytes after the data area");
    }
  }

  for (size_t m = 0; m < layout.members.size(); ++m) {
    const MemberEntry& entry = layout.members[m];
    if (entry.is_placeholder()) continue;
    const std::string what = "member " + std::to_string(m) + ": ";
    if (entry.start_disk == 0 || entry.start_disk > static_cast<unsigned>(kMaxDisks)) {
      problem(what + "start disk " + std::to_string(entry.start_disk) + " lies outside 1 to 99");
    } else if (entry.start_disk > image.disks.size()) {
      problem(what + "starts on " + disk_file_name(static_cast<int>(entry.start_disk)) + ", which is missing");
    } else if (entry.start_offset > kMaxStartOffset) {
      problem(what + "start offset " + std::to_string(entry.start_offset) + " has its highest bit set");
    } else if (entry.start_offset > layout.data_sizes[entry.start_disk - 1]) {
      problem(what + "start offset " + std::to_string(entry.start_offset) + " lies beyond the data area of " +
              disk_file_name(static_cast<int>(entry.start_disk)));
    }
  }
  return layout;
}

DiskSetCursor::DiskSetCursor(const DiskSetImage& image, const ParsedDiskSet& layout, const MemberEntry& start)
    : image_(&image), layout_(&layout), disk_(start.start_disk), offset_(start.start_offset) {
  if (disk_ == 0 || disk_ > layout.data_sizes.size() || offset_ > layout.data_sizes[disk_ - 1]) {
    ran_out_ = true;
  }
}

// Holds the next run of bytes of the data: the rest of the current disk's
// data area as far as its file holds it, moving on to the next disk at the
// end of one. False when no byte is left.
bool DiskSetCursor::refill() {
  if (ran_out_) return false;
  while (offset_ >= layout_->data_sizes[disk_ - 1]) {
    if (disk_ == layout_->data_sizes.size()) {
      ran_out_ = true;
      return false;
    }
    ++disk_;
    offset_ = 0;
  }
  const std::string& file = image_->disks[disk_ - 1];
  const uint64_t at = uint64_t{layout_->data_starts[disk_ - 1]} + offset_;
  if (at >= file.size()) {  // the disk file is shorter than its data_size
    ran_out_ = true;
    return false;
  }
  const uint64_t run = std::min<uint64_t>({uint64_t{layout_->data_sizes[disk_ - 1]} - offset_, file.size() - at, 0xFFFF});
  next_ = reinterpret_cast<const uint8_t*>(file.data()) + at;
  left_ = static_cast<uint16_t>(run);
  offset_ += static_cast<uint32_t>(run);
  return true;
}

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
  return first_came ? dest[0] : -1;
}
