#pragma once
// Disk sets as files: the member table on disk 1 and the data areas of
// west.01, west.02, ... that together form one byte sequence.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What fits a 1.44 MB floppy.
constexpr uint32_t kFloppyBytes = 1457664;

struct DiskSetImage {
  std::vector<std::string> disks;  // file contents of west.01, west.02, ...
};

// Lays packed members out over disks. members[i] is member i; nullopt leaves
// the index to a placeholder that is never meant to be extracted. Each disk
// file is at most disk_bytes long (header included).
DiskSetImage build_disk_set(const std::vector<std::optional<std::vector<uint8_t>>>& members,
                            uint32_t disk_bytes = kFloppyBytes);

// Writes west.01, west.02, ... into folder.
void write_disk_set(const std::filesystem::path& folder, const DiskSetImage& image);
