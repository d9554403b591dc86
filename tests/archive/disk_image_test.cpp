// Disk set images: laying members out over disks, and reading them back.
#include "archive/disk_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/pack.h"
#include "installer/unpack.h"
#include "platform/byte_order.h"
#include "tests/archive/archive_test_support.h"
#include "tests/support/sandbox.h"

using namespace installer;

namespace {

namespace fs = std::filesystem;
using namespace archive_testing;
using Members = std::vector<std::optional<std::vector<uint8_t>>>;

// Does no bounds check: the caller must know that four bytes follow at.
uint32_t le32(const std::string& bytes, size_t at) { return platform::load_le32(bytes.data() + at); }

// Reads n bytes of the set from a member's start.
std::vector<uint8_t> read_at(const DiskSetImage& image, const ParsedDiskSet& layout, const MemberEntry& entry,
                             size_t n, bool* ran_out = nullptr) {
  DiskSetCursor cursor(image, layout, entry);
  std::vector<uint8_t> bytes(n);
  // Asking for one byte at a time puts each disk end between two calls. The return value is not
  // looked at; a read past the set shows only in ran_out and in zero bytes.
  for (size_t i = 0; i < n; ++i) cursor(&bytes[i], 1);
  if (ran_out) *ran_out = cursor.ran_out();
  return bytes;
}

TEST(DiskImage, MembersAreLaidOutInOrderAcrossDisks) {
  const Members members = {random_bytes(3000, 1), std::nullopt, random_bytes(10, 2), random_bytes(9000, 3),
                           std::nullopt};
  // Disk 1 takes 3974 data bytes and disks 2 and 3 take 3996 each, 11966 together, so the last 44
  // of the 12010 bytes need a fourth disk.
  const uint32_t disk_bytes = 4000;
  const DiskSetImage image = build_disk_set(members, disk_bytes);

  // 3000 + 10 + 9000 bytes; disk 1 holds 4000 - 6 - 20, the others 3996.
  ASSERT_EQ(image.disks.size(), 4u);
  std::string data;
  for (size_t d = 0; d < image.disks.size(); ++d) {
    const std::string& disk = image.disks[d];
    EXPECT_LE(disk.size(), disk_bytes);
    // Disk 1 starts with a four-byte data size, a two-byte member count and four bytes for each
    // member; the later disks have the data size alone.
    const size_t start = d == 0 ? 6 + 4 * members.size() : 4;
    EXPECT_EQ(le32(disk, 0), disk.size() - start) << "data_size of disk " << d + 1;
    data += disk.substr(start);
  }
  EXPECT_EQ(image.disks[0].size(), disk_bytes);
  EXPECT_EQ(image.disks[1].size(), disk_bytes);
  EXPECT_EQ(data.size(), 12010u);
  // The count includes the two placeholders, since they hold places in the table.
  EXPECT_EQ(platform::load_le16(image.disks[0].data() + 4), 5);

  const ParsedDiskSet layout = parse_disk_set(image);
  EXPECT_TRUE(layout.problems.empty()) << layout.problems.front();
  ASSERT_EQ(layout.members.size(), members.size());
  EXPECT_TRUE(layout.members[1].is_placeholder());
  EXPECT_TRUE(layout.members[4].is_placeholder());
  EXPECT_EQ(le32(image.disks[0], 6 + 4 * 1), 0u) << "a placeholder entry is all zero";
  EXPECT_EQ(layout.members[0].start_disk, 1u);
  EXPECT_EQ(layout.members[0].start_offset, 0u);
  EXPECT_EQ(layout.members[2].start_disk, 1u);
  // The placeholder between the two members takes no data, so this one follows the first 3000
  // bytes directly, and the next starts ten bytes on.
  EXPECT_EQ(layout.members[2].start_offset, 3000u);
  EXPECT_EQ(layout.members[3].start_disk, 1u);
  EXPECT_EQ(layout.members[3].start_offset, 3010u);
  // Only the members with data are compared: the placeholders are empty optionals and must not be
  // dereferenced.
  for (size_t m : {size_t{0}, size_t{2}, size_t{3}}) {
    EXPECT_TRUE(read_at(image, layout, layout.members[m], members[m]->size()) == *members[m])
        << "member " << m;
  }
}

TEST(DiskImage, MemberThatWouldStartAtADiskEndStartsTheNextDisk) {
  const Members members = {random_bytes(100, 4), random_bytes(50, 5)};
  // Header, two table entries and exactly the 100 bytes of the first member. The second would
  // start at offset 100, where disk 1 has no byte left, so its entry has to name disk 2, offset 0.
  const uint32_t disk_bytes = 6 + 8 + 100;
  const DiskSetImage image = build_disk_set(members, disk_bytes);
  const ParsedDiskSet layout = parse_disk_set(image);
  ASSERT_EQ(image.disks.size(), 2u);
  EXPECT_EQ(layout.members[1].start_disk, 2u);
  EXPECT_EQ(layout.members[1].start_offset, 0u);
  EXPECT_TRUE(read_at(image, layout, layout.members[1], 50) == *members[1]);
}

TEST(DiskImage, CursorRunsOnAcrossDiskEndsAndZeroFillsPastTheLast) {
  const Members members = {random_bytes(700, 6)};
  // With one table entry disk 1 holds 190 bytes and the others up to 196: 190 + 196 + 196 leaves
  // 118 for disk 4.
  const DiskSetImage image = build_disk_set(members, 200);
  const ParsedDiskSet layout = parse_disk_set(image);
  ASSERT_EQ(image.disks.size(), 4u);
  bool ran_out = false;
  const auto bytes = read_at(image, layout, layout.members[0], 700, &ran_out);
  EXPECT_TRUE(bytes == *members[0]);
  // Reading exactly to the last byte does not count as running out; only a request beyond it does.
  EXPECT_FALSE(ran_out);
  const auto past = read_at(image, layout, layout.members[0], 705, &ran_out);
  EXPECT_TRUE(ran_out);
  EXPECT_EQ(std::vector<uint8_t>(past.begin() + 700, past.end()), std::vector<uint8_t>(5, 0));

  // This cursor starts at the end of the last disk's data, so its very first request finds
  // nothing.
  DiskSetCursor cursor(image, layout, MemberEntry{4, layout.data_sizes[3]});
  // A value other than zero, so that the zero written by the cursor can be told from a byte left
  // untouched.
  uint8_t byte = 0xAA;
  EXPECT_EQ(cursor(&byte, 1), -1) << "no byte came";
  EXPECT_EQ(byte, 0);
}

TEST(DiskImage, MembersUnpackThroughTheCursor) {
  testing_support::Sandbox sandbox;
  sandbox.boot("");
  const auto data = text_like(30000, 7);
  const DiskSetImage image =
      build_disk_set({pack_member("ONE.TXT", bytes_of("one")), pack_member("BIG.TXT", data)}, 2048);
  const ParsedDiskSet layout = parse_disk_set(image);
  DiskSetCursor cursor(image, layout, layout.members[1]);
  EXPECT_EQ(unpack_member([&cursor](uint8_t* dest, uint16_t n) { return cursor(dest, n); }), 0);
  // Guards the test itself: if the packed member fitted on its first disk, unpacking would never
  // take the cursor over a disk end.
  EXPECT_GT(cursor.disk(), layout.members[1].start_disk) << "the member crossed a disk end";
  EXPECT_EQ(testing_support::read_file(sandbox.drive('A') / "BIG.TXT"),
            std::string(data.begin(), data.end()));
}

TEST(DiskImage, DataAreasStayWithinTheReachOfA24BitOffset) {
  // Disk 1 stops at 0x800000 data bytes although the disk size allows far more. The second member
  // starts at 0x500000 and puts 0x300000 bytes there; its other 0x200000 go to disk 2, which is
  // where the third member then starts.
  const Members members = {std::vector<uint8_t>(0x500000, 1), std::vector<uint8_t>(0x500000, 2),
                           std::vector<uint8_t>(10, 3)};
  const DiskSetImage image = build_disk_set(members, 0xFFFFFFFFu);
  const ParsedDiskSet layout = parse_disk_set(image);
  EXPECT_TRUE(layout.problems.empty());
  ASSERT_EQ(image.disks.size(), 2u);
  EXPECT_EQ(layout.data_sizes[0], 0x800000u);
  EXPECT_EQ(layout.members[2].start_disk, 2u);
  EXPECT_EQ(layout.members[2].start_offset, 0x200000u);
}

TEST(DiskImage, EmptySetIsOneDiskWithoutData) {
  const DiskSetImage image = build_disk_set({std::nullopt, std::nullopt});
  ASSERT_EQ(image.disks.size(), 1u);
  // Six bytes of fixed header and two entries of four bytes, with no data after them.
  EXPECT_EQ(image.disks[0].size(), 6u + 8u);
  EXPECT_TRUE(parse_disk_set(image).problems.empty());
}

TEST(DiskImage, LayoutsThatDoNotFitAreRefused) {
  // 8190 entries make a header of 6 + 32760 = 32766 bytes; one more makes it 32770.
  EXPECT_THROW(build_disk_set(Members(8191, std::nullopt)), std::length_error);
  EXPECT_NO_THROW(build_disk_set(Members(8190, std::nullopt)));
  EXPECT_THROW(build_disk_set({random_bytes(10, 1)}, 10), std::invalid_argument);
  // A table of one entry fills these ten bytes, which leaves disk 1 no room for data. One byte
  // more is enough: disk 1 then holds 1 byte, disk 2 holds 7 and disk 3 the last 2.
  EXPECT_THROW(build_disk_set({random_bytes(10, 1)}, 6 + 4), std::invalid_argument);
  EXPECT_NO_THROW(build_disk_set({random_bytes(10, 1)}, 6 + 4 + 1));
  // 100 bytes a disk after the header, and 94 on disk 1 after a table of
  // one entry: 99 disks hold 94 + 98 * 100 bytes.
  EXPECT_NO_THROW(build_disk_set({std::vector<uint8_t>(9894, 0)}, 104));
  // The one byte too many would open disk 100, and disk file names have two digits.
  EXPECT_THROW(build_disk_set({std::vector<uint8_t>(9895, 0)}, 104), std::length_error);
  // With two entries disk 1 holds 90: a second member after 9890 bytes would start on disk 100.
  EXPECT_NO_THROW(build_disk_set({std::vector<uint8_t>(9889, 0), std::vector<uint8_t>(1, 0)}, 104));
  EXPECT_THROW(build_disk_set({std::vector<uint8_t>(9890, 0), std::vector<uint8_t>(1, 0)}, 104),
               std::length_error);
}

TEST(DiskImage, WrittenSetsReadBackAndReplaceLargerOnes) {
  testing_support::Sandbox sandbox;
  const fs::path folder = sandbox.root() / "disks";
  const DiskSetImage big = build_disk_set({random_bytes(5000, 8)}, 1000);
  // More than three disks are needed so that west.03 exists before the smaller set is written;
  // otherwise its absence below would prove nothing.
  ASSERT_GT(big.disks.size(), 3u);
  write_disk_set(folder, big);
  EXPECT_EQ(read_disk_set(folder).disks, big.disks);

  // A number that neither set uses, in upper case: the writer has to clear old disk files by
  // looking at the folder, whatever their case, and not just those it wrote before.
  testing_support::write_file(folder / "WEST.09", "stale");
  const DiskSetImage small = build_disk_set({random_bytes(1500, 9)}, 1000);
  ASSERT_EQ(small.disks.size(), 2u);
  write_disk_set(folder, small);
  EXPECT_EQ(read_disk_set(folder).disks, small.disks);
  // If old disks stayed, reading would run on from west.02 into the larger set's data.
  EXPECT_FALSE(fs::exists(folder / "west.03"));
  EXPECT_FALSE(fs::exists(folder / "WEST.09"));
}

TEST(DiskImage, ReadingFindsDiskFilesWhateverTheirCaseAndStopsAtAGap) {
  testing_support::Sandbox sandbox;
  const fs::path folder = sandbox.root();
  testing_support::write_file(folder / "WEST.01", "one");
  testing_support::write_file(folder / "West.02", "two");
  // Disk 3 is absent, so reading ends after disk 2 and this file is left out without an error.
  testing_support::write_file(folder / "west.04", "four");
  const DiskSetImage image = read_disk_set(folder);
  EXPECT_EQ(image.disks, (std::vector<std::string>{"one", "two"}));
  // A folder that does not exist is an error, not a set of no disks.
  EXPECT_THROW(read_disk_set(folder / "a"), std::runtime_error);
}

TEST(DiskImage, DiskFileNamesHaveTwoDigits) {
  EXPECT_EQ(disk_file_name(1), "west.01");
  EXPECT_EQ(disk_file_name(10), "west.10");
  EXPECT_EQ(disk_file_name(99), "west.99");
}

}  // namespace
