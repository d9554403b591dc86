// westdisk, run in-process: packing, listing, extracting and checking sets.
#include "tools/westdisk_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/disk_image.h"
#include "archive/pack.h"
#include "archive/packed_file.h"
#include "tests/archive/archive_test_support.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace archive_testing;
using testing_support::read_file;
using testing_support::write_file;

// The status starts at -1, which no test here expects, so a run that never set it cannot pass for
// a success.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Calls the tool's main function directly, with string streams in place of the console. args holds
// what follows the program name, so its first element is the command. out and err stay apart
// because the tests check which of the two a message went to.
ToolRun westdisk(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.status = westdisk_main(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Each path the tool gets hangs below the sandbox root: input files in "in", disk sets and
// extracted files in folders that the tests name themselves.
class Westdisk : public ::testing::Test {
 protected:
  fs::path root() const { return sandbox_.root(); }
  fs::path input(const std::string& name) const { return root() / "in" / name; }

  // Writes the input files; nullopt stands for a placeholder ("-").
  std::vector<std::string> inputs(const std::vector<std::pair<std::string, std::optional<std::string>>>& files) {
    // The result runs parallel to files, one argument per entry. Passed to pack in this order,
    // args[i] becomes member i, which the tests rely on when they ask for members by index.
    std::vector<std::string> args;
    for (const auto& [name, bytes] : files) {
      // Only a missing value makes a placeholder. An empty string is a value, so it is written as
      // a file of 0 bytes and becomes a real member.
      if (!bytes) {
        args.push_back("-");
        continue;
      }
      write_file(input(name), *bytes);
      args.push_back(input(name).string());
    }
    return args;
  }

  testing_support::Sandbox sandbox_;
};

// Each case goes the whole way: pack by command, read the set back through the library, then
// check, list and extract by command and compare the files with the inputs.
TEST_F(Westdisk, PackThenExtractGivesBackEveryFile) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    uint32_t disk_size;
    // A lower bound, as the exact count depends on how well the data packs. In the 8192-byte case
    // the noise hardly packs at all: seven disks hold 57344 bytes, less than its 60000, so at
    // least 8 are needed.
    size_t at_least_disks;
  };
  // The longest name that can be stored; 128 characters are refused in a later test.
  const std::string long_name(127, 'L');
  const Case cases[] = {
      {"one small file", {{"WEST.SPG", "scenery"}}, kFloppyBytes, 1},
      {"empty files", {{"EMPTY1", ""}, {"SOME.TXT", "x"}, {"EMPTY2", ""}}, kFloppyBytes, 1},
      {"127-byte name", {{long_name, "long"}}, kFloppyBytes, 1},
      {"larger than several disks",
       {{"NOISE.BIN", text_of(random_bytes(60000, 1))}, {"TEXT.TXT", text_of(text_like(90000, 2))}},
       8192,
       8},
      {"placeholders at unused indexes",
       {{"A.DAT", "a"}, {"", std::nullopt}, {"", std::nullopt}, {"B.DAT", text_of(records_like(5000, 3))}},
       1024,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one sandbox. Without this, disks left by a larger set would be read as part
    // of the next one, and old files would spoil the count in "out".
    fs::remove_all(root() / "in");
    fs::remove_all(root() / "disks");
    fs::remove_all(root() / "out");
    std::vector<std::string> args = {"pack", "--disk-size", std::to_string(c.disk_size), (root() / "disks").string()};
    for (const std::string& arg : inputs(c.files)) args.push_back(arg);
    const ToolRun packed = westdisk(args);
    ASSERT_EQ(packed.status, 0) << packed.err;

    const DiskSetImage image = read_disk_set(root() / "disks");
    EXPECT_GE(image.disks.size(), c.at_least_disks);
    // The limit holds for the whole disk file, with its header and the member table, not just for
    // the data.
    for (const std::string& disk : image.disks) EXPECT_LE(disk.size(), c.disk_size);
    const ParsedDiskSet layout = parse_disk_set(image);
    // An assertion that stops the test, because the loop below indexes layout.members by the
    // position in c.files.
    ASSERT_EQ(layout.members.size(), c.files.size());

    const ToolRun checked = westdisk({"check", (root() / "disks").string()});
    EXPECT_EQ(checked.status, 0) << checked.out;
    const ToolRun listed = westdisk({"list", (root() / "disks").string()});
    EXPECT_EQ(listed.status, 0) << listed.err;

    const ToolRun extracted = westdisk({"extract", (root() / "disks").string(), (root() / "out").string()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    size_t expected_files = 0;
    for (size_t i = 0; i < c.files.size(); ++i) {
      const auto& [name, bytes] = c.files[i];
      // Placeholders keep their index: in the last case members 1 and 2 are placeholders and B.DAT
      // is still member 3.
      EXPECT_EQ(layout.members[i].is_placeholder(), !bytes) << "member " << i;
      if (!bytes) continue;
      ++expected_files;
      EXPECT_NE(listed.out.find(name), std::string::npos) << name;
      EXPECT_EQ(read_file(root() / "out" / name), *bytes) << name;
    }
    // Counts what extract left in the folder, so an extra file made for a placeholder would show.
    // The last case has four members but must give two files.
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(root() / "out"), fs::directory_iterator())),
              expected_files);
  }
}

TEST_F(Westdisk, ListShowsEachMemberWithItsPlace) {
  const auto args = inputs({{"FIRST.TXT", "first file"}, {"", std::nullopt}, {"SECOND", ""}});
  ASSERT_EQ(westdisk({"pack", (root() / "d").string(), args[0], args[1], args[2]}).status, 0);
  const ToolRun listed = westdisk({"list", (root() / "d").string()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const ParsedDiskSet layout = parse_disk_set(read_disk_set(root() / "d"));
  // The packed size that list should show is the stream alone: the whole member less the 22 fixed
  // header bytes and the 9 characters of FIRST.TXT.
  const size_t first_packed = pack_member("FIRST.TXT", bytes_of("first file")).size() - 22 - 9;
  std::istringstream lines(listed.out);
  std::string header, first, second, third;
  // The heading is read to get past it; its wording is not tested.
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  // Splits at white space, so the test does not depend on column widths. This works because none
  // of the names listed here holds a blank.
  auto words = [](const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
  };
  // The columns are index, start disk, start offset, packed size, unpacked size and name. "first
  // file" is 10 bytes long, and the first member starts at offset 0 of disk 1.
  EXPECT_EQ(words(first), (std::vector<std::string>{"0", "1", "0", std::to_string(first_packed), "10", "FIRST.TXT"}));
  EXPECT_EQ(words(second), (std::vector<std::string>{"1", "-", "-", "-", "-", "(placeholder)"}));
  // The offset comes from the parsed set because it depends on how long the first member became.
  // An empty file has 0 for both sizes but still has a place, unlike the placeholder with its
  // dashes.
  EXPECT_EQ(words(third), (std::vector<std::string>{"2", "1", std::to_string(layout.members[2].start_offset), "0",
                                                    "0", "SECOND"}));
}

// Stored names are in the PC character set: list shows them as UTF-8, and
// extract creates them byte for byte, as the installer does.
TEST_F(Westdisk, NamesInThePcCharacterSet) {
  // The escape ends at the dot, which is no hex digit, so the name holds the single byte 0x82.
  // list must turn it into the two UTF-8 bytes of U+00E9.
  const std::string name = "CAF\x82.TXT";
  const auto args = inputs({{name, "coffee"}});
  ASSERT_EQ(westdisk({"pack", (root() / "d").string(), args[0]}).status, 0);
  const ToolRun listed = westdisk({"list", (root() / "d").string()});
  EXPECT_NE(listed.out.find("CAF\u00E9.TXT"), std::string::npos) << listed.out;
  ASSERT_EQ(westdisk({"extract", (root() / "d").string(), (root() / "out").string()}).status, 0);
  // The file is looked up by the raw byte, so a name converted to UTF-8 on the way out would not
  // be found.
  EXPECT_EQ(read_file(root() / "out" / name), "coffee");
}

// The indexes are given out of order, 2 before 0, and ONE is left out to show that unasked members
// are not written.
TEST_F(Westdisk, ExtractTakesTheMembersAsked) {
  const auto args = inputs({{"ZERO", "0"}, {"ONE", "1"}, {"TWO", "2"}});
  ASSERT_EQ(westdisk({"pack", (root() / "d").string(), args[0], args[1], args[2]}).status, 0);
  const ToolRun run = westdisk({"extract", (root() / "d").string(), (root() / "out").string(), "2", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(root() / "out" / "ZERO"), "0");
  EXPECT_EQ(read_file(root() / "out" / "TWO"), "2");
  EXPECT_FALSE(fs::exists(root() / "out" / "ONE"));
}

// Status 2 stands for a command line that makes no sense as written, status 1 for a well-formed
// request that cannot be carried out. "one" as an index gives 2, while index 2 in a set of two
// members gives 1.
TEST_F(Westdisk, WrongRequestsFail) {
  const auto args = inputs({{"ZERO", "0"}, {"", std::nullopt}});
  ASSERT_EQ(westdisk({"pack", (root() / "d").string(), args[0], args[1]}).status, 0);
  const std::string disks = (root() / "d").string();
  const std::string out = (root() / "out").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // A disk size of 9 is a valid number, yet too small: west.01 needs 6 bytes plus 4 for each
  // member before any data, which is 10 for one file. A size of 0 is turned down earlier, as a bad
  // option.
  const Case cases[] = {
      {{}, 2, "Usage"},
      {{"unpack", disks}, 2, "unknown command"},
      {{"extract", disks, out, "2"}, 1, "no member 2"},
      {{"extract", disks, out, "1"}, 1, "placeholder"},
      {{"extract", disks, out, "one"}, 2, "not a member index"},
      {{"extract", disks}, 2, "needs"},
      {{"list", (root() / "nothing").string()}, 1, "no west.01"},
      {{"check", (root() / "nothing").string()}, 1, "no west.01"},
      {{"pack", (root() / "p").string()}, 2, "at least one FILE"},
      {{"pack", "--disk-size", "many", (root() / "p").string(), args[0]}, 2, "--disk-size"},
      {{"pack", "--disk-size", "0", (root() / "p").string(), args[0]}, 2, "--disk-size"},
      {{"pack", "--disk-size", "9", (root() / "p").string(), args[0]}, 1, "no room"},
      {{"pack", "--color", (root() / "p").string(), args[0]}, 2, "unknown option"},
      {{"pack", (root() / "p").string(), (root() / "missing.txt").string()}, 1, "cannot open"},
  };
  for (const Case& c : cases) {
    const ToolRun run = westdisk(c.args);
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    EXPECT_EQ(run.status, c.status) << line;
    // Errors must appear on err; text printed to out would not count.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << line << "\n" << run.err;
  }
  // The failing pack cases that name a folder all name "p", so one look after the loop covers
  // them.
  EXPECT_FALSE(fs::exists(root() / "p")) << "a failed pack writes no disks";
}

// Help that was asked for goes to out with status 0. The same tool run with no arguments prints
// its usage on err with status 2, as tested above.
TEST_F(Westdisk, HelpIsShownOnRequest) {
  for (const auto& args : {std::vector<std::string>{"--help"}, {"help"}, {"pack", "--help"}}) {
    const ToolRun run = westdisk(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("westdisk pack [--disk-size BYTES]"), std::string::npos);
  }
}

TEST_F(Westdisk, PackRefusesNamesTheInstallerWouldRefuse) {
  // Device names are refused in either case and with an extension; the others hold two dots in a
  // row, a control character, or 128 characters, one more than fits. inputs() really creates each
  // file first, so the failure comes from the name and not from a missing file.
  for (const std::string& name : std::vector<std::string>{"NUL.TXT", "con", "LPT1", "A..B", "EVIL\x01", std::string(128, 'n')}) {
    const auto args = inputs({{name, "data"}});
    const ToolRun run = westdisk({"pack", (root() / "p").string(), args[0]});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_NE(run.err.find("cannot store"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root() / "p"));
  }
}

// Sets made with names no packer of ours writes: extract keeps to OUT_DIR.
TEST_F(Westdisk, ExtractRefusesStoredNamesThatReachOutside) {
  // OUT_DIR lies one level down inside "outside", so a name such as "../EVIL" that got through
  // would land where the count below still sees it.
  const fs::path outside = root() / "outside";
  const fs::path out = outside / "out";
  fs::create_directories(out);
  const std::vector<std::string> bad = {"..\\EVIL",  "../EVIL", "..",    "/tmp/EVIL", "C:EVIL",
                                        "sub/EVIL",  "PRN",     "nul.x", "EV\nIL"};
  std::vector<std::optional<std::vector<uint8_t>>> members;
  // Built with the library calls, because the names must reach the set unchanged and several of
  // them could not be the last part of an input path. The bad names come first, so bad[i] is
  // member i.
  for (const std::string& name : bad) members.emplace_back(pack_member(name, bytes_of("evil")));
  // Stands last to show that extract goes on after the refused members, although the run as a
  // whole ends with status 1.
  members.emplace_back(pack_member("GOOD.TXT", bytes_of("good")));
  write_disk_set(root() / "d", build_disk_set(members));

  const ToolRun run = westdisk({"extract", (root() / "d").string(), out.string()});
  EXPECT_EQ(run.status, 1);
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_NE(run.err.find("member " + std::to_string(i) + ": stored name refused"), std::string::npos) << bad[i];
  }
  EXPECT_EQ(read_file(out / "GOOD.TXT"), "good");
  // The walk covers OUT_DIR and the folder around it; GOOD.TXT must be the one regular file in
  // both.
  size_t in_out = 0;
  for (const auto& entry : fs::recursive_directory_iterator(outside)) {
    if (entry.is_regular_file()) ++in_out;
  }
  EXPECT_EQ(in_out, 1u);
  // An absolute name would leave the sandbox, where the walk above cannot see it.
  EXPECT_FALSE(fs::exists("/tmp/EVIL"));
  EXPECT_FALSE(fs::exists(outside / "EVIL"));

  const ToolRun checked = westdisk({"check", (root() / "d").string()});
  EXPECT_EQ(checked.status, 1);
  // Each bad name counts as one problem and the good member adds none: 9 in all.
  EXPECT_NE(checked.out.find(std::to_string(bad.size()) + " problems found"), std::string::npos) << checked.out;
}

// ---- check: a table of broken sets ----

// A set of three members over several disks, with the place of each
// member's header in the disk files.
struct SampleSet {
  DiskSetImage image;
  // Parsed from the undamaged image and not renewed after a patch, so header_at and disk_of keep
  // pointing at the original places.
  ParsedDiskSet layout;
  // Disks are numbered from 1 but stored from 0, hence the minus 1. start_offset counts from the
  // start of the disk's data area, so the bytes before that area are added.
  size_t header_at(size_t member) const {  // file offset on its start disk
    return layout.data_starts[layout.members[member].start_disk - 1] + layout.members[member].start_offset;
  }
  // A reference into image, so that patches made through it reach the files written later.
  std::string& disk_of(size_t member) { return image.disks[layout.members[member].start_disk - 1]; }
};

// The placeholder takes index 1, so SECOND.TXT is member 2 and NOISE.BIN member 3. The noise alone
// fills about three disks of 3000 bytes, which spreads the set over enough of them. Fixed seeds
// give the same set on each call.
SampleSet sample_set() {
  SampleSet set;
  set.image = build_disk_set({pack_member("FIRST.TXT", text_like(3000, 1)), std::nullopt,
                              pack_member("SECOND.TXT", text_like(6000, 2)), pack_member("NOISE.BIN", random_bytes(9000, 3))},
                             3000);
  set.layout = parse_disk_set(set.image);
  return set;
}

// Low byte first: 5u << 8 is written as 00 05 00 00. Overwrites in place without growing the
// string, so at + 3 must lie inside it.
void put32(std::string& disk, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) disk[at + i] = static_cast<char>(value >> (8 * i));
}

TEST_F(Westdisk, CheckFindsEachKindOfDamage) {
  {
    // Tests the sample itself first, since the cases index disks 0 to 2 directly and drop the last
    // one.
    const SampleSet set = sample_set();
    ASSERT_GE(set.image.disks.size(), 4u);
    ASSERT_TRUE(set.layout.problems.empty());
    // The damage below patches member 2's header, which lies whole on one disk.
    ASSERT_LE(set.header_at(2) + 22 + 10, set.image.disks[set.layout.members[2].start_disk - 1].size());
  }
  struct Case {
    const char* what;
    // Patches a fresh set in memory, before it is written to disk.
    std::function<void(SampleSet&)> damage;
    const char* says;
  };
  // west.01 begins with the 4-byte size of its data area and the 2-byte member count; then come 4
  // bytes per member, so this is offset 14. The low byte of an entry is the start disk and the
  // upper three the start offset: 5u << 8 means disk 0, offset 5.
  const size_t entry2 = 6 + 4 * 2;  // member 2's table entry in west.01
  const Case cases[] = {
      {"no damage", [](SampleSet&) {}, "no damage found"},
      {"disk file cut short", [](SampleSet& s) { s.image.disks[1].resize(s.image.disks[1].size() - 10); },
       "west.02: the data area holds"},
      {"bytes after the data area", [](SampleSet& s) { s.image.disks[2] += "xx"; }, "west.03: 2 bytes after the data area"},
      {"last disk missing", [](SampleSet& s) { s.image.disks.pop_back(); }, "runs past the end of the data"},
      {"empty data area", [](SampleSet& s) { put32(s.image.disks[1], 0, 0); }, "west.02: the data area is empty"},
      {"disk header cut short", [](SampleSet& s) { s.image.disks[2].resize(3); }, "west.03: the disk header is cut short"},
      {"disk 1 without member count", [](SampleSet& s) { s.image.disks[0].resize(5); }, "member count is cut short"},
      {"member count above 8190",
       [](SampleSet& s) {
         // The count is stored low byte first: FF 1F is 0x1FFF, or 8191, the first value above the
         // limit.
         s.image.disks[0][4] = static_cast<char>(0xFF);
         s.image.disks[0][5] = static_cast<char>(0x1F);
       },
       "member count 8191 is above 8190"},
      {"table past the end of disk 1",
       [](SampleSet& s) {
         // The table has four entries, as the placeholder has one too, and ends at byte 22.
         // Cutting at 20 leaves the last entry half there.
         s.image.disks[0].resize(6 + 4 * 3 + 2);
       },
       "runs past the end of the file"},
      {"start offset beyond the data",
       [&](SampleSet& s) { put32(s.image.disks[0], entry2, 1u | (s.layout.data_sizes[0] + 1) << 8); },
       "lies beyond the data area of west.01"},
      {"start disk 0 but no placeholder", [&](SampleSet& s) { put32(s.image.disks[0], entry2, 5u << 8); },
       "start disk 0 lies outside 1 to 99"},
      {"start disk 100", [&](SampleSet& s) { put32(s.image.disks[0], entry2, 100u); }, "start disk 100 lies outside 1 to 99"},
      {"start disk missing", [&](SampleSet& s) { put32(s.image.disks[0], entry2, 9u); }, "starts on west.09, which is missing"},
      {"name with a backslash",
       [](SampleSet& s) { s.disk_of(2)[s.header_at(2) + 22 + 2] = '\\'; },
       "member 2 (SE\\OND.TXT): stored name refused: name holds a folder separator"},
      {"name length 0",
       [](SampleSet& s) {
         // The name length takes the last two of the 22 fixed bytes. With length 0 there is no
         // name to show, so the expected message gives the member number alone.
         s.disk_of(2)[s.header_at(2) + 20] = 0;
         s.disk_of(2)[s.header_at(2) + 21] = 0;
       },
       "member 2: stored name refused: name length outside 1 to 127 (0)"},
      {"packed size too small",
       [](SampleSet& s) {
         std::string& disk = s.disk_of(2);
         const size_t at = s.header_at(2) + packed_file::kPackedSizeOffset;
         // The casts keep bytes from 0x80 up from being sign-extended where char is signed. Two of
         // the four bytes are enough, as 6000 bytes of text pack to less than 65536.
         const uint32_t packed = static_cast<uint8_t>(disk[at]) | static_cast<uint8_t>(disk[at + 1]) << 8;
         // With half the stream declared, the decoder runs out of input before the 6000 bytes are
         // complete.
         put32(disk, at, packed / 2);
       },
       "bytes is cut short"},
      {"packed size too large",
       [](SampleSet& s) {
         std::string& disk = s.disk_of(2);
         const size_t at = s.header_at(2) + packed_file::kPackedSizeOffset;
         const uint32_t packed = static_cast<uint8_t>(disk[at]) | static_cast<uint8_t>(disk[at + 1]) << 8;
         // The stream now claims 5 bytes that follow it in the data. All 6000 bytes still decode,
         // so the excess shows only as input left unused.
         put32(disk, at, packed + 5);
       },
       "5 bytes at the end of its stream are never used"},
      {"unpacked size too large",
       [](SampleSet& s) { put32(s.disk_of(2), s.header_at(2) + packed_file::kUnpackedSizeOffset, 6000 * 3); },
       "cut short"},
      {"unpacked size past the stream end",
       [](SampleSet& s) { put32(s.disk_of(2), s.header_at(2) + packed_file::kUnpackedSizeOffset, 0xFFFFFFF0u); },
       "cut short"},
      {"unpacked size too small",
       [](SampleSet& s) { put32(s.disk_of(2), s.header_at(2) + packed_file::kUnpackedSizeOffset, 1000); },
       "member 2 (SECOND.TXT)"},
  };
  for (const Case& c : cases) {
    // Built anew for each case so that damage does not add up.
    SampleSet set = sample_set();
    c.damage(set);
    const fs::path folder = root() / "broken";
    // The case with the last disk missing writes one file fewer; a file left by an earlier case
    // would fill the gap.
    fs::remove_all(folder);
    write_disk_set(folder, set.image);
    const ToolRun run = westdisk({"check", folder.string()});
    // The expected status hangs on the text of c.what, so the first case must keep its exact name.
    // Findings are looked for in out, where check prints its report.
    EXPECT_EQ(run.status, std::string(c.what) == "no damage" ? 0 : 1) << c.what << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.what << "\n" << run.out;
  }
}

}  // namespace
