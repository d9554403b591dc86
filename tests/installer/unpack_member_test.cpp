// unpack_member on the machine: members from a byte source become files in
// the current DOS directory, and stored names that would reach anywhere
// else are refused before anything is created.
#include "installer/unpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/pack.h"
#include "archive/packed_file.h"
#include "platform/byte_order.h"
#include "platform/dos.h"
#include "tests/archive/archive_test_support.h"
#include "tests/support/memory_source.h"
#include "tests/support/refused_names.h"
#include "tests/support/sandbox.h"
#include "tests/support/table.h"

using namespace installer;

namespace {

namespace fs = std::filesystem;
using namespace archive_testing;
using testing_support::read_file;
using testing_support::Sandbox;
using testing_support::write_file;

// Boots a fresh machine for each test and looks at the results from the host's side: what
// unpack_member creates in the current DOS directory appears in the host folder of drive A.
class UnpackMember : public ::testing::Test {
 protected:
  void SetUp() override { sandbox_.boot(""); }

  // Unpacks one member from bytes; how many bytes it asked for goes to requested.
  int unpack(const std::vector<uint8_t>& member, size_t* requested = nullptr) {
    MemorySource source(member);
    // The lambda refers to source instead of holding a copy, so the count read below comes from
    // the object that served the bytes.
    const int result = unpack_member([&source](uint8_t* dest, uint16_t n) { return source(dest, n); });
    if (requested) *requested = source.requested();
    return result;
  }

  fs::path folder() const { return sandbox_.drive('A'); }

  // Directory order is unspecified, so the result suits a check for emptiness or a name in a
  // failure message, not a comparison with a fixed list.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  Sandbox sandbox_;
};

// A member with a stored name of any length, even one pack_member would
// not be asked for by the tools.
std::vector<uint8_t> member_named(std::string_view name, std::string_view data = "data") {
  return pack_member(name, bytes_of(data));
}

TEST_F(UnpackMember, WritesTheFileUnderItsStoredName) {
  const auto data = text_like(20000, 1);
  const auto member = pack_member("WEST.SPG", data);
  size_t requested = 0;
  EXPECT_EQ(unpack(member, &requested), 0);
  EXPECT_EQ(read_file(folder() / "WEST.SPG"), std::string(data.begin(), data.end()));
  // The whole member and not a byte more: the source stays at the next one.
  EXPECT_EQ(requested, member.size());
}

TEST_F(UnpackMember, EmptyMemberCreatesAnEmptyFileAndReadsOnlyHeaderAndName) {
  // The patched field claims packed data and the byte added behind the name offers some. Reading
  // either would push the count past the header and the 9 characters of EMPTY.DAT.
  auto member = pack_member("EMPTY.DAT", {});
  // Whatever packed_size says means nothing when unpacked_size is 0.
  member[packed_file::kPackedSizeOffset] = 0x40;
  member.push_back(0xAA);
  size_t requested = 0;
  EXPECT_EQ(unpack(member, &requested), 0);
  EXPECT_TRUE(fs::exists(folder() / "EMPTY.DAT"));
  EXPECT_EQ(fs::file_size(folder() / "EMPTY.DAT"), 0u);
  EXPECT_EQ(requested, size_t{packed_file::kHeaderSize} + 9);
}

TEST_F(UnpackMember, ReplacesAnExistingFile) {
  // The old file is much longer than the new contents, so a file that was overwritten but not cut
  // short would show a tail of 'o'.
  write_file(folder() / "USA.LUP", std::string(50000, 'o'));
  EXPECT_EQ(unpack(pack_member("USA.LUP", bytes_of("new"))), 0);
  EXPECT_EQ(read_file(folder() / "USA.LUP"), "new");
}

TEST_F(UnpackMember, AcceptsA127ByteName) {
  // 127 is the longest name accepted; the length test below shows 128 being refused.
  const std::string name(127, 'n');
  EXPECT_EQ(unpack(member_named(name, "long name")), 0);
  EXPECT_EQ(read_file(folder() / name), "long name");
}

TEST_F(UnpackMember, TwoMembersInARowGiveTheSameFilesAsEachAlone) {
  const auto first_data = text_like(9000, 2);
  const auto second_data = random_bytes(7000, 3);
  const auto first = pack_member("ONE.DAT", first_data);
  const auto second = pack_member("TWO.DAT", second_data);
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());

  // Both calls draw on one source. The first must stop exactly at the end of its member, or the
  // second would take its header from the wrong place.
  MemorySource source(both);
  PackedSource pull = [&source](uint8_t* dest, uint16_t n) { return source(dest, n); };
  EXPECT_EQ(unpack_member(pull), 0);
  EXPECT_EQ(source.requested(), first.size());
  EXPECT_EQ(unpack_member(pull), 0);
  EXPECT_EQ(source.requested(), both.size());
  const std::string one_in_a_row = read_file(folder() / "ONE.DAT");
  const std::string two_in_a_row = read_file(folder() / "TWO.DAT");
  EXPECT_EQ(one_in_a_row, std::string(first_data.begin(), first_data.end()));
  EXPECT_EQ(two_in_a_row, std::string(second_data.begin(), second_data.end()));

  // Unpacking the second member alone must give the same file as after the first, which shows that
  // no decoder state carries over between calls.
  EXPECT_EQ(unpack(second), 0);
  EXPECT_EQ(read_file(folder() / "TWO.DAT"), two_in_a_row);
}

TEST_F(UnpackMember, RefusesNamesThatReachOutsideTheDirectory) {
  testing_support::for_each_case(
      testing_support::refused_names(), [&](const testing_support::RefusedName& c) {
        const auto member = member_named(c.stored);
        size_t requested = 0;
        EXPECT_EQ(unpack(member, &requested), 1);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(files().empty()) << files().front();
        // A refusal may come after the name has been read but before any packed data. A stored
        // name longer than 127 bytes does not raise the limit.
        EXPECT_LE(requested, size_t{packed_file::kHeaderSize} + std::min<size_t>(c.stored.size(), 127));
      });
  // Checked once after the loop, since a file that any of the names had managed to place outside
  // would still be there.
  EXPECT_FALSE(fs::exists(sandbox_.root() / "EVIL.TXT"));
  EXPECT_FALSE(fs::exists(sandbox_.drive('C') / "EVIL.TXT"));
  EXPECT_FALSE(fs::exists(sandbox_.printer_file()));
}

TEST_F(UnpackMember, RefusesNameLengthsOutsideOneTo127BeforeReadingTheName) {
  // The values lie just below and just above the valid range, and 0xFFFF would be -1 if taken as
  // signed and slip past a test of the upper limit alone.
  for (uint16_t length : {uint16_t{0}, uint16_t{128}, uint16_t{0xFFFF}}) {
    std::vector<uint8_t> member = pack_member("X", bytes_of("x"));
    platform::store_le16(member.data() + packed_file::kNameLengthOffset, length);
    size_t requested = 0;
    EXPECT_EQ(unpack(member, &requested), 1) << length;
    EXPECT_EQ(requested, size_t{packed_file::kHeaderSize}) << length;
    EXPECT_TRUE(files().empty()) << length;
  }
}

TEST_F(UnpackMember, NamesThatLookOddButStayHereAreAllowed) {
  // DOS reserves NUL, COM1 to COM4 and LPT1 to LPT3, so NULL, COM5 and LPT4 are ordinary file
  // names. Each file holds its own name, so contents that went to the wrong file would be noticed.
  for (std::string name :
       {"NULL.DAT", "COM5", "LPT4.TXT", "CONFIG.SYS", "A.B.C", ".HIDDEN", "\x80\xE9.DAT"}) {
    EXPECT_EQ(unpack(member_named(name, name)), 0) << name;
    EXPECT_EQ(read_file(folder() / name), name);
  }
}

TEST_F(UnpackMember, FileThatCannotBeCreatedGivesOne) {
  // The injector makes an operation fail by returning true for it; here only creation fails.
  platform::set_fault_injector(
      [](platform::FileOp op, const std::string&) { return op == platform::FileOp::kCreate; });
  EXPECT_EQ(unpack(pack_member("WEST.SPG", bytes_of("data"))), 1);
  EXPECT_TRUE(files().empty());
}

TEST_F(UnpackMember, FailedWritesAreReportedByTheClose) {
  // Either failure must give a nonzero result, but its exact value is left open.
  for (platform::FileOp failing : {platform::FileOp::kWrite, platform::FileOp::kClose}) {
    platform::set_fault_injector(
        [failing](platform::FileOp op, const std::string&) { return op == failing; });
    EXPECT_NE(unpack(pack_member("WEST.SPG", text_like(10000, 4))), 0);
  }
  // An empty member has no data to write, so the close is the only one of the two steps that can
  // report a failure here.
  platform::set_fault_injector(
      [](platform::FileOp op, const std::string&) { return op == platform::FileOp::kClose; });
  EXPECT_NE(unpack(pack_member("EMPTY", {})), 0) << "an empty member is closed as well";
}

TEST_F(UnpackMember, LastMatchPastUnpackedSizeIsWrittenWhole) {
  auto member = pack_member("ABC.TXT", bytes_of("abcabcabcabc"));  // a, b, c, then a match of 9
  // The true size, 12, fits in the low byte, so changing that byte alone makes the size 5. After
  // a, b and c only 3 bytes are out, so the match of 9 is still decoded and brings the file to 12
  // bytes.
  member[packed_file::kUnpackedSizeOffset] = 5;
  size_t requested = 0;
  EXPECT_EQ(unpack(member, &requested), 0);
  EXPECT_EQ(read_file(folder() / "ABC.TXT"), "abcabcabcabc");
  EXPECT_EQ(requested, member.size());
}

TEST_F(UnpackMember, DamagedMemberEndsWithUnpackedSizeBytes) {
  auto member = pack_member("CUT.DAT", text_like(30000, 5));
  member.resize(member.size() / 2);  // the source runs dry; packed_size still says more
  size_t requested = 0;
  // Running out of input is not reported as an error: unpacking goes on until unpacked_size is
  // reached and still returns 0.
  EXPECT_EQ(unpack(member, &requested), 0);
  const auto size = fs::file_size(folder() / "CUT.DAT");
  EXPECT_GE(size, 30000u);
  // Leaves room for up to 59 bytes too many, since a last match may run past the size as in the
  // test above.
  EXPECT_LT(size, 30000u + 60u);
}

}  // namespace
