// Path helpers that need no machine: the drive prefix of a destination and
// the first disk's path.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "installer/destinations.h"
#include "installer/disk_set.h"

using namespace installer;

namespace {

// A drive letter already in the path wins over the drive argument and keeps its case; the argument
// is used only where the path names no drive.
TEST(AddDrivePrefix, MakesEveryPathBeginWithDriveColonBackslash) {
  struct Case {
    char drive;
    std::string path;
    std::string expected;
  };
  // The prefix takes 3 characters, so 76 are left of the 79 that fit before the terminator.
  const std::string x76(76, 'x');
  const Case cases[] = {
      {'C', "D:GAMES", "D:\\GAMES"},
      {'C', "\\GAMES", "C:\\GAMES"},
      {'C', "GAMES", "C:\\GAMES"},
      {'D', "TOOLS", "D:\\TOOLS"},
      {'C', "C:\\GAMES", "C:\\GAMES"},
      {'C', "d:\\games", "d:\\games"},
      {'C', "", "C:\\"},
      {'C', "D:", "D:\\"},
      {'C', "G", "C:\\G"},
      {'C', "\\", "C:\\"},
      {'C', "C:\\GAMES\\", "C:\\GAMES\\"},
      // Paths that would pass 79 characters lose their last characters.
      {'C', std::string(76, 'x'), "C:\\" + x76},
      {'C', std::string(79, 'x'), "C:\\" + x76},
      {'C', "\\" + std::string(78, 'x'), "C:\\" + x76},
      {'C', "E:" + std::string(77, 'x'), "E:\\" + x76},
      {'C', "E:" + std::string(76, 'x'), "E:\\" + x76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::array<char, kDestinationBytes + 1> buffer;
    buffer.fill('#');  // the byte after the 80 must survive
    // The longest inputs have 79 characters and fill the 80 bytes with their terminator, so this
    // copy never touches the guard byte itself.
    std::memcpy(buffer.data(), c.path.c_str(), c.path.size() + 1);
    add_drive_prefix(c.drive, buffer.data());
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    EXPECT_EQ(buffer[kDestinationBytes], '#');
  }
}

TEST(BuildDiskPath, FirstDiskInTheStartDirectory) {
  struct Case {
    std::string start_dir;
    bool fits;
    std::string expected;
  };
  // 21 characters and the 8 of "\west.01" make 29, the longest path accepted; one more D is
  // refused and leaves the path empty.
  const std::string dir21 = "C:\\" + std::string(18, 'D');
  const Case cases[] = {
      {"A:\\", true, "A:\\west.01"},
      {"C:\\SETUP", true, "C:\\SETUP\\west.01"},
      {dir21, true, dir21 + "\\west.01"},
      {"C:\\" + std::string(19, 'D'), false, ""},
      {"C:\\" + std::string(70, 'D'), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start_dir);
    // disk_set is shared by the cases, so a path left by an earlier one must not pass for this
    // one's result.
    reset_disk_set();
    EXPECT_EQ(build_disk_path(c.start_dir.c_str()), c.fits);
    EXPECT_EQ(std::string(disk_set.disk_path), c.expected);
    if (c.fits) {
      // In "A:\west.01", 10 characters long, the digits start at index 8.
      EXPECT_EQ(disk_set.digit_pos, c.expected.size() - 2);
      EXPECT_EQ(c.expected.substr(disk_set.digit_pos), "01");
    }
  }
}

TEST(MemberTableEntry, DiskInTheLowByteOffsetAbove) {
  // 0x00123403 splits into the low byte 0x03, the disk, and the upper 24 bits, 0x001234, the
  // offset.
  EXPECT_EQ(entry_disk(0x00123403u), 3);
  EXPECT_EQ(entry_offset(0x00123403u), 0x1234u);
  EXPECT_EQ(entry_disk(0x7FFFFF63u), 99);
  EXPECT_EQ(entry_offset(0x7FFFFF63u), 0x7FFFFFu);
}

}  // namespace
