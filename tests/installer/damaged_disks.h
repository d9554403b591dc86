#pragma once
// The damaged disk sets that the installation and the bad input tests run:
// the product's disk set with one fault each, and what the installer makes
// of it. Every one ends the installation with its message before any file
// of the product is placed beyond those listed.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/disk_set_format.h"
#include "platform/byte_order.h"
#include "tests/installer/install_fixture.h"

namespace installer_test {

struct DamagedDiskSet {
  const char* name;
  // The fault: member 0 replaced (when not empty), then the member table
  // changed, then the disk files.
  Bytes member0;
  std::function<void(DiskSetLayout&)> damage_table;
  std::function<void(const DiskSetLayout&, std::vector<std::string>&)> damage_files;
  std::string output;
  std::optional<int> status;  // 1 once a call has failed; nullopt: not checked
  std::vector<int> prompts;   // empty: not checked
  std::optional<std::set<std::string>>
      scenery;  // what FS5's SCENERY folder holds after; nullopt: not checked
};

// The disk files of a row: the product's members laid out in areas of
// area_bytes with the row's fault.
std::vector<std::string> damaged_disk_files(const DamagedDiskSet& row, uint32_t area_bytes);

const std::vector<DamagedDiskSet>& damaged_disk_sets();

}  // namespace installer_test
