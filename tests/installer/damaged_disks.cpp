/*
 * Builds disk sets in memory from the product's members and pairs each fault with the result the
 * installer is expected to give. A row can act at three stages, and damaged_disk_files applies
 * them in the order the bytes come into being: on the first member, on the laid-out table and
 * areas, and on the finished files. The stage decides what still agrees: a replaced member gets
 * matching offsets and sizes, a changed table gets a matching count, and a changed file has
 * nothing recomputed. No disk is written and no installer is run here.
 */
#include "tests/installer/damaged_disks.h"

#include "archive/pack.h"

namespace installer_test {

namespace {

// Rows that damage the table or the files expect this message; rows that replace member 0 through
// its own field expect kUnpackError.
const std::string kDiskError = "Error reading installation disk\n";
const std::string kUnpackError = "Error unpacking scenery\n";

using Files = std::vector<std::string>;
using Names = std::set<std::string>;

// Overwrites four bytes in place, low byte first, and does not grow the file, so at + 4 must lie
// within it. Offset 0 is the data size; on disk 1, offset 6 is table entry 0.
void set_u32(std::string& file, size_t at, uint32_t value) { platform::store_le32(file.data() + at, value); }

}  // namespace

std::vector<std::string> damaged_disk_files(const DamagedDiskSet& row, uint32_t area_bytes) {
  std::vector<PlacedMember> members = product_members();
  // An empty member0 keeps the product's own. The swap comes before the layout because a member of
  // another length shifts the start of every later one.
  if (!row.member0.empty()) members[0].bytes = row.member0;
  // 43 entries cover members 0 to 42, which gives disk 1 a header of 4 + 2 + 4 * 43 = 178 bytes.
  DiskSetLayout layout = lay_out(members, 43, area_bytes);
  // Rows leave an unused step as {}, an empty std::function; calling one would throw, hence the
  // tests.
  if (row.damage_table) row.damage_table(layout);
  Files files = disk_files(layout);
  if (row.damage_files) row.damage_files(layout, files);
  return files;
}

const std::vector<DamagedDiskSet>& damaged_disk_sets() {
  // An empty set demands an empty SCENERY folder, unlike std::nullopt, which skips the check.
  const Names nothing;
  const Names first_two = {"west.spg", "WEST.BGL"};  // member 20 runs from disk 1 into disk 2
  // Built once, on the first call. The rows hold their own copies of the two local sets and the
  // lambdas capture nothing, so the returned reference stays valid after the locals are gone.
  static const std::vector<DamagedDiskSet> rows = {
      {"empty west.01",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { f[0].clear(); },
       kDiskError,
       0,
       {1},
       nothing},
      {"west.01 cut inside its data size",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { f[0].resize(3); },
       kDiskError,
       std::nullopt,
       {1},
       std::nullopt},
      {"west.01 cut inside its header",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { f[0].resize(5); },
       kDiskError,
       0,
       {1},
       nothing},
      {"west.01 cut inside the member table",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { f[0].resize(6 + 4 * 20 + 2); },
       kDiskError,
       0,
       {1},
       nothing},
      {"member count beyond the data",
       {},
       {},
       [](const DiskSetLayout&, Files& f) {
         // The count follows the four size bytes, low byte first: FE 1F reads as 0x1FFE = 8190, a
         // table of 32760 bytes.
         f[0][4] = static_cast<char>(0xFE);
         f[0][5] = static_cast<char>(0x1F);  // 8190 entries
       },
       kDiskError,
       0,
       {1},
       nothing},
      {"member count beyond the file",
       {},
       {},
       [](const DiskSetLayout&, Files& f) {
         // 60 EA reads as 0xEA60 = 60000, which would turn negative in a signed 16-bit number; its
         // table would take 240000 bytes.
         f[0][4] = static_cast<char>(0x60);
         f[0][5] = static_cast<char>(0xEA);  // 60000 entries
       },
       kDiskError,
       std::nullopt,
       {1},
       std::nullopt},
      {"member count 0",
       {},
       {},
       [](const DiskSetLayout&, Files& f) {
         // Keeps the size, writes a zero count and drops all 172 table bytes, so the data area
         // follows the count directly.
         f[0] = f[0].substr(0, 4) + std::string(2, '\0') + f[0].substr(6 + 4 * 43);
       },
       kDiskError,
       1,
       {1},
       nothing},
      {"data size 0 on disk 1",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { set_u32(f[0], 0, 0); },
       kDiskError,
       std::nullopt,
       {1},
       std::nullopt},
      {"data size 0 on disk 2",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { set_u32(f[1], 0, 0); },
       kDiskError,
       std::nullopt,
       {1, 2},
       std::nullopt},
      {"data size beyond the file",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { set_u32(f[0], 0, static_cast<uint32_t>(f[0].size()) * 4); },
       kDiskError,
       std::nullopt,
       {},
       std::nullopt},
      {"empty west.02",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { f[1].clear(); },
       kDiskError,
       1,
       {1, 2},
       first_two},
      {"west.02 shorter than its data size",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { f[1].resize(4 + 100); },
       kDiskError,
       1,
       {1, 2},
       first_two},
      {"west.02 cut in half",
       {},
       {},
       [](const DiskSetLayout&, Files& f) { f[1].resize(f[1].size() / 2); },
       kDiskError,
       std::nullopt,
       {1, 2},
       std::nullopt},
      {"member offset into bytes after the data area",
       {},
       {},
       [](const DiskSetLayout& l, Files& f) {
         // The file goes on past its data area with a well-formed member:
         // it is no member of the set.
         const uint32_t size = static_cast<uint32_t>(l.areas[0].size());
         // Offsets count from the start of the data area. With an area of 9000 bytes the entry
         // says 9010, which is past the ten filler bytes added below and on the first byte of
         // TAIL.DAT, while the size field still says 9000.
         set_u32(f[0], 6, entry(1, size + 10));
         f[0] += std::string(10, 'x') + string_of(pack_member("TAIL.DAT", noise(3000, 8))) +
                 std::string(8192, 'x');
       },
       kDiskError,
       std::nullopt,
       {1},
       std::nullopt},
      {"member offset beyond its disk's data",
       {},
       [](DiskSetLayout& l) { l.table[0] = entry(1, static_cast<uint32_t>(l.areas[0].size()) + 1); },
       {},
       kDiskError,
       1,
       {1},
       nothing},
      {"member offset far beyond its disk's data",
       {},
       [](DiskSetLayout& l) { l.table[0] = entry(1, 0x7FFFFF); },
       {},
       kDiskError,
       std::nullopt,
       {1},
       std::nullopt},
      {"member 0 starts on disk 0",
       {},
       [](DiskSetLayout& l) { l.table[0] = entry(0, 0); },
       {},
       kDiskError,
       1,
       {1},
       nothing},
      {"member 20 starts on disk 0",
       {},
       [](DiskSetLayout& l) { l.table[20] = entry(0, 0); },
       {},
       kDiskError,
       std::nullopt,
       {1},
       std::nullopt},
      {"member 0 starts on disk 100",
       {},
       [](DiskSetLayout& l) { l.table[0] = entry(100, 0); },
       {},
       kDiskError,
       1,
       {1},
       nothing},
      {"member 21 starts on disk 255",
       {},
       [](DiskSetLayout& l) { l.table[21] = entry(255, 0); },
       {},
       kDiskError,
       std::nullopt,
       {},
       std::nullopt},
      {"table shorter than the members asked for",
       {},
       [](DiskSetLayout& l) { l.table.resize(10); },
       {},
       kDiskError,
       std::nullopt,
       {1},
       std::nullopt},
      {"west.01 of another disk set",
       {},
       {},
       [](const DiskSetLayout& l, Files& f) {
         // The table has only three entries, so member 0 can be unpacked but index 20, the next in
         // extraction_order, lies beyond it. That is why OTHER.SPG is expected in the folder.
         std::vector<PlacedMember> other = {{0, pack_member("OTHER.SPG", noise(500, 40))},
                                            {1, pack_member("OTHER1", noise(50, 41))},
                                            {2, pack_member("OTHER2", noise(50, 42))}};
         // The area size is that of the product's first disk, and only the first file is swapped;
         // later disks stay the product's.
         f[0] = disk_files(lay_out(other, 3, static_cast<uint32_t>(l.areas[0].size())))[0];
       },
       kDiskError,
       1,
       {1},
       Names{"OTHER.SPG"}},
      {"name_length 0", empty_member(""), {}, {}, kUnpackError, 1, {1}, nothing},
      {"name_length 200",
       pack_member(std::string(200, 'N'), noise(100, 43)),
       {},
       {},
       kUnpackError,
       1,
       {1},
       nothing},
      {"stored name ..\\FS5.INI",
       pack_member("..\\FS5.INI", bytes_of("[HACKED]\r\n")),
       {},
       {},
       kUnpackError,
       1,
       {1},
       nothing},
      {"stored name C:\\AUTOEXEC.BAT",
       pack_member("C:\\AUTOEXEC.BAT", bytes_of("format c:\r\n")),
       {},
       {},
       kUnpackError,
       1,
       {1},
       nothing},
      {"stored name ../../../../etc/x",
       pack_member("../../../../etc/x", bytes_of("x")),
       {},
       {},
       kUnpackError,
       1,
       {1},
       nothing},
  };
  return rows;
}

}  // namespace installer_test
