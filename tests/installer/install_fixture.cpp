/*
 * Makes a product disk set in a sandbox, runs the installer over it with scripted keys and gathers
 * what it left behind. Data flows one way: product_files gives the plain contents, product_members
 * packs them, lay_out joins them and cuts the stream into areas, disk_files adds the headers and
 * write_disks stores the files. SetUp prepares drives A: and C:, run boots the machine and calls
 * install_main, and expect_installed_files compares the result with product_files again. The
 * contents come from fixed seeds, so separate calls yield the same bytes.
 */
#include "tests/installer/install_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive/disk_set_format.h"
#include "archive/pack.h"
#include "installer/install.h"
#include "platform/byte_order.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

using namespace installer;

namespace installer_test {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// The arithmetic wraps modulo 2^32, so a count and a seed give the same bytes on every call, and a
// shorter count gives a prefix of a longer one.
Bytes noise(size_t count, uint32_t seed) {
  Bytes out(count);
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23. The low bits of such a sequence repeat after short periods (the lowest
    // one just alternates), which would leave patterns to compress.
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string string_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Writes a header of 4 + 4 * 4 + 2 = 22 bytes and then the name, so an empty name gives 22 bytes
// in all. The name length is held in 16 bits.
Bytes empty_member(std::string_view name) {
  Bytes out = {0x44, 0x4D, 0xFF, 0x01};
  platform::append_le32(out, 0);  // unpacked_size
  platform::append_le32(out, 0);  // packed_size
  platform::append_le32(out, 0);
  platform::append_le32(out, 0);  // reserved
  platform::append_le16(out, static_cast<uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

// Works on positions in one long stream. With areas of 9000 bytes, a member of 300 bytes that
// starts at 8900 ends at 9199: its entry is disk 1, offset 8900, and its span runs from disk 1 to
// disk 2. Each index must be below member_count and area_bytes above 0.
DiskSetLayout lay_out(const std::vector<PlacedMember>& members, int member_count, uint32_t area_bytes) {
  DiskSetLayout layout;
  layout.table.assign(static_cast<size_t>(member_count), 0);
  layout.spans.assign(static_cast<size_t>(member_count), {});
  Bytes stream;
  for (const PlacedMember& m : members) {
    uint32_t first = static_cast<uint32_t>(stream.size());
    // The position of the final byte, not one past it, so a member ending at 8999 stays on disk 1
    // with areas of 9000. This needs members of at least one byte.
    uint32_t last = first + static_cast<uint32_t>(m.bytes.size()) - 1;
    int disk = static_cast<int>(first / area_bytes) + 1;
    // An index that no member claims keeps the value 0, which reads as disk 0, offset 0.
    layout.table[static_cast<size_t>(m.index)] = entry(disk, first % area_bytes);
    layout.spans[static_cast<size_t>(m.index)] = {disk, first % area_bytes,
                                                  static_cast<int>(last / area_bytes) + 1};
    stream.insert(stream.end(), m.bytes.begin(), m.bytes.end());
  }
  // A stream of exactly 18000 bytes gives two areas of 9000 and no empty third one.
  for (size_t at = 0; at < stream.size(); at += area_bytes) {
    size_t end = std::min(stream.size(), at + area_bytes);
    layout.areas.emplace_back(stream.begin() + static_cast<long>(at),
                              stream.begin() + static_cast<long>(end));
  }
  return layout;
}

std::vector<std::string> disk_files(const DiskSetLayout& layout) {
  std::vector<std::string> files;
  for (size_t d = 0; d < layout.areas.size(); ++d) {
    std::string file;
    // The size counts the data area alone, not the header in front of it.
    platform::append_le32(file, static_cast<uint32_t>(layout.areas[d].size()));
    // Only disk 1 carries the count and the table. Entry offsets are relative to the data area, so
    // this longer header does not change them.
    if (d == 0) {
      platform::append_le16(file, static_cast<uint16_t>(layout.table.size()));
      for (uint32_t e : layout.table) platform::append_le32(file, e);
    }
    file += string_of(layout.areas[d]);
    files.push_back(file);
  }
  return files;
}

std::string disk_name(int disk) { return disk_file_name(disk); }

void write_disks(const fs::path& folder, const std::vector<std::string>& files) {
  for (size_t d = 0; d < files.size(); ++d) {
    write_file(folder / disk_name(static_cast<int>(d) + 1), files[d]);
  }
}

std::vector<ProductFile> product_files() {
  // The sizes include edge cases: member 21 is an empty file and member 23 a single byte.
  std::vector<ProductFile> files = {
      {0, "west.spg", noise(5200, 1)}, {20, "WEST.BGL", noise(7300, 2)}, {21, "WEST2.BGL", Bytes{}},
      {22, "USA.LUP", noise(3100, 3)}, {23, "EAST.APD", noise(1, 4)},    {24, "WEST.APD", noise(4400, 5)},
  };
  // The text repeats after 36 lines, so it gives the packer matches to find, unlike the noise.
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Runway " + std::to_string(i % 36) + " in use\r\n";
  files.push_back({25, "README.TXT", bytes_of(text)});
  for (int i = 26; i <= 42; ++i) {
    // Sizes vary from member to member: for i = 26, 26 * 397 = 10322, the remainder by 2500 is
    // 322, and the file gets 622 bytes.
    files.push_back({i, "DATA" + std::to_string(i) + ".DAT",
                     noise(static_cast<size_t>(300 + (i * 397) % 2500), 100u + static_cast<uint32_t>(i))});
  }
  return files;
}

std::vector<PlacedMember> product_members() {
  std::vector<PlacedMember> members;
  std::vector<ProductFile> files = product_files();
  // Indexes 1 to 19 are not in product_files and fall through to a spare. expect_installed_files
  // searches for the SPARE name to show that none was extracted.
  auto packed = [&](int index) {
    for (const ProductFile& f : files) {
      if (f.index == index) return pack_member(f.name, f.data);
    }
    // Members the installer never takes.
    return pack_member("SPARE" + std::to_string(index), noise(40, 900u + index));
  };
  // The position in the vector equals the member index; damaged_disk_files relies on this when it
  // replaces members[0].
  for (int i = 0; i <= 42; ++i) members.push_back({i, packed(i)});
  return members;
}

std::vector<int> extraction_order() {
  std::vector<int> order = {0, 20, 21};
  for (int i = 22; i <= 42; ++i) order.push_back(i);
  return order;
}

// Follows which disk is in the drive. If member 0 lies on disk 1, member 20 runs from disk 1 to 2
// and member 21 starts on disk 2, the prompts are 1 and 2; the shared disk is not asked for again.
std::vector<int> expected_prompts(const DiskSetLayout& layout) {
  // Disk 1 is asked for before the table is read, whatever the members need.
  std::vector<int> prompts = {1};
  int current = 1;
  for (int i : extraction_order()) {
    const DiskSetLayout::Span& span = layout.spans[static_cast<size_t>(i)];
    // Disks that hold only spares are skipped: going from disk 1 to a member that starts on disk 3
    // prompts for 3, not 2.
    if (span.first_disk != current) prompts.push_back(span.first_disk);
    for (int d = span.first_disk + 1; d <= span.last_disk; ++d) prompts.push_back(d);
    current = span.last_disk;
  }
  return prompts;
}

std::string read_text(const fs::path& path) { return read_file(path); }

fs::path dos_file(const fs::path& folder, const std::string& name) {
  return folder / platform::match_dos_name(folder.string(), name).value_or(name);
}

void InstallTest::put_config(const std::optional<std::string>& ini, const std::optional<std::string>& usa) {
  for (const char* name : {"fs5.ini", "fs5.usa"}) {
    // A host folder can hold several files whose names differ only in case. Each pass removes one
    // match, until dos_file falls back to a name that does not exist.
    for (fs::path p = dos_file(fs5(), name); fs::exists(p); p = dos_file(fs5(), name)) {
      fs::remove(p);
    }
  }
  if (ini) write_file(fs5() / "FS5.INI", *ini);
  if (usa) write_file(fs5() / "FS5.USA", *usa);
}

const std::string InstallTest::kAcceptDefaults = "{Enter}{Enter}{Enter}";

std::string InstallTest::disk_keys(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "{Wait 100000}{Enter}";
  return keys;
}

void InstallTest::SetUp() {
  holmdrv_fso = noise(3000, 11);  // three blocks of a copy, the last one short
  holmdrv_cfg = bytes_of("[holmdrv]\r\nport=1\r\n");
  tresmap_exe = noise(1024, 12);  // exactly one block
  // Two whole blocks of 1024 bytes, with no short one after them.
  tavo_exe = noise(2048, 13);
  write_file(a() / "holmdrv.fso", string_of(holmdrv_fso));
  write_file(a() / "holmdrv.cfg", string_of(holmdrv_cfg));
  write_file(a() / "tresmap.exe", string_of(tresmap_exe));
  write_file(a() / "tavo.exe", string_of(tavo_exe));
  write_file(fs5() / "FS5.EXE", "MZ fs5");
  write_file(fs5() / "FS5.INI", "[FS5]\r\nSOUND=ON\r\n");
  fs::create_directories(scenery());
}

// The allocation fault is set through a free function, outside the fixture object, so it has to be
// removed here or it could reach the next test.
void InstallTest::TearDown() { set_allocation_fault(nullptr); }

int InstallTest::put_product_disks(uint32_t area_bytes) {
  DiskSetLayout layout = lay_out(product_members(), 43, area_bytes);
  std::vector<std::string> files = disk_files(layout);
  write_disks(a(), files);
  return static_cast<int>(files.size());
}

void InstallTest::put_follow_on_program() {
  write_file(apd() / "hubprep.exe", "#!/bin/sh\nexit 0\n");
  fs::permissions(apd() / "hubprep.exe", fs::perms::owner_all);
}

InstallRun InstallTest::run(const std::string& keys, const std::vector<std::string>& args,
                            const std::function<void(platform::ScriptedFrontend&)>& prepare) {
  InstallRun result;
  platform::ScriptedFrontend& keyboard = box.boot(keys);
  // Reads the prompt from the screen at the moment the program waits, so a disk that is asked for
  // twice is recorded twice.
  keyboard.on_key_wait = [this, &result](const bios::VideoState& video, size_t) {
    std::string line = platform::row_text(video, 0, 9);
    size_t at = line.find("Insert WEST disk ");
    if (at != std::string::npos) {
      // "Insert WEST disk " is 17 characters long, and the number takes up to two more. stoi skips
      // a leading blank and stops at a trailing one, so both " 3" and "3 " give 3.
      result.prompts.push_back(std::stoi(line.substr(at + 17, 2)));
    }
    if (at_key_wait) at_key_wait(video);
  };
  platform::set_exec_handler([&result](const platform::ExecRequest& request) {
    result.exec = request;
    return true;
  });
  if (prepare) prepare(keyboard);

  std::vector<std::string> words = {"install"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only after words is complete, since growing the vector could move the
  // strings. The closing null is not counted in argc.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  result.status = install_main(static_cast<int>(words.size()), argv.data());
  result.reason = platform::last_end().reason;
  result.output = platform::captured_output();
  result.errors = platform::captured_errors();
  result.script_done = keyboard.script_done();
  result.final_screen = platform::page_text(bios::state(), 0);
  return result;
}

void InstallTest::expect_installed_files() {
  EXPECT_EQ(read_text(fs5() / "holmdrv.fso"), string_of(holmdrv_fso));
  EXPECT_EQ(read_text(fs5() / "holmdrv.cfg"), string_of(holmdrv_cfg));
  EXPECT_EQ(read_text(fs5() / "tresmap.exe"), string_of(tresmap_exe));
  EXPECT_EQ(read_text(apd() / "tavo.exe"), string_of(tavo_exe));
  for (const ProductFile& f : product_files()) {
    // Members 0, 20 and 21 belong in the scenery folder, members 22 to 42 in the APD folder.
    fs::path folder = f.index <= 21 ? scenery() : apd();
    // Member 0 is stored as west.spg but ends up under another name; the check after the loop
    // makes sure that the stored name is not left behind.
    std::string name = f.name == "west.spg" ? "sd-west.spg" : f.name;
    SCOPED_TRACE(name);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(fs::exists(folder / name));
    EXPECT_EQ(read_text(folder / name), string_of(f.data));
  }
  EXPECT_FALSE(fs::exists(scenery() / "west.spg"));
  // Members 1 to 19 stay on the disks.
  for (const auto& entry : fs::recursive_directory_iterator(c())) {
    // The walk covers the whole of drive C:, so a spare in any folder is found.
    EXPECT_EQ(entry.path().filename().string().find("SPARE"), std::string::npos) << entry.path();
  }
}

}  // namespace installer_test
