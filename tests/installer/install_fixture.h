#pragma once
// Whole-program runs of the installer in a sandbox: drive A: holds the disk
// files and the four plain files (the start folder), drive C: the FS5 folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/disk_set_format.h"
#include "platform/machine.h"
#include "platform/scripted_frontend.h"
#include "tests/support/sandbox.h"

namespace installer_test {

using Bytes = std::vector<uint8_t>;

// Bytes that do not compress: a plain linear congruential sequence.
Bytes noise(size_t count, uint32_t seed);
Bytes bytes_of(std::string_view text);
std::string string_of(const Bytes& bytes);

// A member with an empty file, made by hand: the header and the name only.
Bytes empty_member(std::string_view name);

// A disk set as data areas and a member table, before it becomes files.
struct DiskSetLayout {
  std::vector<Bytes> areas;     // data area of disk 1, 2, ...
  std::vector<uint32_t> table;  // entries: disk in the low byte, offset above
  // The place of each laid-out member: disk and offset of its first byte and
  // of its last byte.
  struct Span {
    int first_disk = 0;
    uint32_t first_offset = 0;
    int last_disk = 0;
  };
  std::vector<Span> spans;  // by member index; members not laid out stay 0
};

struct PlacedMember {
  int index;
  Bytes bytes;  // the whole packed member
};

// The members one after another, in the order given, as one byte sequence
// cut into data areas of area_bytes each (the last one shorter).
DiskSetLayout lay_out(const std::vector<PlacedMember>& members, int member_count, uint32_t area_bytes);
// Packed here by hand, not by make_entry, so that a wrong make_entry shows.
inline uint32_t entry(int disk, uint32_t offset) { return (offset << 8) | static_cast<uint32_t>(disk); }

// The disk files west.01, west.02, ... of a layout.
std::vector<std::string> disk_files(const DiskSetLayout& layout);
void write_disks(const std::filesystem::path& folder, const std::vector<std::string>& files);
std::string disk_name(int disk);

// The product's members: where they go and what they hold.
struct ProductFile {
  int index;
  std::string name;
  Bytes data;
};
std::vector<ProductFile> product_files();
// The product packed, members 1 to 19 as small placeholders, in index order.
std::vector<PlacedMember> product_members();
// The order in which the installer extracts members.
std::vector<int> extraction_order();
// The disk prompts that extracting in that order from a layout shows.
std::vector<int> expected_prompts(const DiskSetLayout& layout);

std::string read_text(const std::filesystem::path& path);
// The host file that a DOS name finds in a folder: the exact name, else the
// first name that differs only in letter case; folder / name when none does.
std::filesystem::path dos_file(const std::filesystem::path& folder, const std::string& name);

struct InstallRun {
  int status = -1;
  platform::EndReason reason = platform::EndReason::kExit;
  std::string output;
  std::string errors;  // what the machine said on standard error
  std::optional<platform::ExecRequest> exec;
  // The disk number of the prompt on screen at each wait for a key that
  // showed one, in order (retries included).
  std::vector<int> prompts;
  bool script_done = false;
  std::string final_screen;  // page 0 as text when the program ended
};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::filesystem::path a() const { return box.drive('A'); }
  std::filesystem::path c() const { return box.drive('C'); }
  std::filesystem::path fs5() const { return c() / "FLTSIM5"; }
  // FS5's own SCENERY folder, or the one the installer made.
  std::filesystem::path scenery() const { return dos_file(fs5(), "SCENERY"); }
  std::filesystem::path apd() const { return c() / "APD"; }

  // Writes the product's disks (area_bytes per data area) and returns the
  // number of disks.
  int put_product_disks(uint32_t area_bytes = kAreaBytes);
  // FS5.INI and FS5.USA in the FS5 folder (whatever the case of their
  // names), or neither when nullopt.
  void put_config(const std::optional<std::string>& ini,
                  const std::optional<std::string>& usa = std::nullopt);
  std::string ini_text() const { return read_text(dos_file(fs5(), "fs5.ini")); }
  std::string usa_text() const { return read_text(dos_file(fs5(), "fs5.usa")); }
  // Puts a host program at C:\APD\hubprep.exe, so that the start succeeds.
  void put_follow_on_program();

  // Runs install_main with the keys and arguments (argument 0 is added).
  // prepare runs after the boot, before the program.
  InstallRun run(const std::string& keys, const std::vector<std::string>& args = {},
                 const std::function<void(platform::ScriptedFrontend&)>& prepare = {});

  // Called at every wait for a key, after the prompt is noted.
  std::function<void(const bios::VideoState&)> at_key_wait;

  // Checks every file that a whole installation leaves.
  void expect_installed_files();

  static constexpr uint32_t kAreaBytes = 9000;
  static const std::string kAcceptDefaults;  // Enter on both fields and on Accept
  // Keys for the prompts of disks 1 to n; {Wait} keeps the polls while
  // unpacking from taking them.
  static std::string disk_keys(int n);

  void TearDown() override;

  // Drive D: is there for destinations on another drive.
  testing_support::Sandbox box{{{'A', "a"}, {'C', "c"}, {'D', "d"}}};
  Bytes holmdrv_fso, holmdrv_cfg, tresmap_exe, tavo_exe;
};

}  // namespace installer_test
