// westdisk, run in-process: packing, listing, extracting and checking sets.
#include "platform/byte_order.h"
#include "tools/westdisk_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/disk_image.h"
#include "archive/pack.h"
#include "archive/packed_file.h"
#include "tests/archive/archive_test_support.h"
#include "tests/support/refused_names.h"
#include "tests/support/sandbox.h"
#include "tests/support/table.h"
#include "tests/tools/westdisk_fixture.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using namespace archive_testing;
using testing_support::read_file;
using testing_support::write_file;

// Drives westdisk through its argument list and checks the sets it writes, its listings, the files
// it extracts and its reports of damage. Most tests pack files from the sandbox, read the set back
// with read_disk_set and parse_disk_set, and hold that layout against what the commands say.
// Damaged sets and sets with refused names are made by editing an image in memory or calling
// build_disk_set, then written out for the command to read. Tests on WestdiskExtract start from
// one ready set of four members and an empty output folder. Tables of cases clear their folders
// between runs, because leftovers would change what extract does.
TEST_F(Westdisk, PackThenExtractGivesBackEveryFile) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    uint32_t disk_size;
    // A lower bound and not an exact count, so that the case does not depend on how well the data
    // packs.
    size_t at_least_disks;
  };
  // 127 bytes is the longest name a member can have; the check for a name length outside 1 to 127
  // appears further down.
  const std::string long_name(127, 'L');
  // The 60000 random bytes hardly shrink and alone need more than seven disks of 8192 bytes, hence
  // at least 8. In the last case B.DAT keeps index 3, with indexes 1 and 2 as placeholders.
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
    fs::remove_all(root() / "in");
    fs::remove_all(root() / "disks");
    // The files in this folder are counted at the end, so those of the case before must not be
    // among them.
    fs::remove_all(root() / "out");
    std::vector<std::string> args = {"pack", "--disk-size", std::to_string(c.disk_size),
                                     (root() / "disks").string()};
    for (const std::string& arg : inputs(c.files)) args.push_back(arg);
    const ToolRun packed = westdisk(args);
    ASSERT_EQ(packed.status, 0) << packed.err;

    const DiskSetImage image = read_disk_set(root() / "disks");
    EXPECT_GE(image.disks.size(), c.at_least_disks);
    // The limit covers the whole disk file, header included, not just its data area.
    for (const std::string& disk : image.disks) EXPECT_LE(disk.size(), c.disk_size);
    const ParsedDiskSet layout = parse_disk_set(image);
    // The loop below uses the same index for the files and for the members, so a different count
    // has to stop the test here.
    ASSERT_EQ(layout.members.size(), c.files.size());

    const ToolRun checked = westdisk({"check", (root() / "disks").string()});
    EXPECT_EQ(checked.status, 0) << checked.out;
    const ToolRun listed = westdisk({"list", (root() / "disks").string()});
    EXPECT_EQ(listed.status, 0) << listed.err;

    const ToolRun extracted =
        westdisk({"extract", "-C", (root() / "out").string(), (root() / "disks").string()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    size_t expected_files = 0;
    for (size_t i = 0; i < c.files.size(); ++i) {
      const auto& [name, bytes] = c.files[i];
      EXPECT_EQ(layout.members[i].is_placeholder(), !bytes) << "member " << i;
      if (!bytes) continue;
      ++expected_files;
      EXPECT_NE(listed.out.find(name), std::string::npos) << name;
      EXPECT_EQ(read_file(root() / "out" / name), *bytes) << name;
    }
    // Comparing contents would not notice a file too many. The count would, for example a
    // temporary file left behind or a file made for a placeholder.
    EXPECT_EQ(
        static_cast<size_t>(std::distance(fs::directory_iterator(root() / "out"), fs::directory_iterator())),
        expected_files);
  }
}

TEST_F(Westdisk, ListShowsEachMemberWithItsPlace) {
  const auto args = inputs({{"FIRST.TXT", "first file"}, {"", std::nullopt}, {"SECOND", ""}});
  ASSERT_EQ(westdisk({"pack", (root() / "d").string(), args[0], args[1], args[2]}).status, 0);
  const ToolRun listed = westdisk({"list", (root() / "d").string()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const ParsedDiskSet layout = parse_disk_set(read_disk_set(root() / "d"));
  // What is left of the member after its head of 22 bytes and the 9 bytes of "FIRST.TXT" is the
  // packed stream, whose size the list shows.
  const size_t first_packed = pack_member("FIRST.TXT", bytes_of("first file")).size() - 22 - 9;
  std::istringstream lines(listed.out);
  std::string header, first, second, third;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  // Splitting at white space keeps the checks independent of column widths. It works because no
  // name in this set holds a space.
  auto words = [](const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
  };
  // The columns are index, start disk, offset in the data, packed size, unpacked size and name;
  // "first file" has 10 bytes. A placeholder keeps its index and has dashes for the rest, and the
  // empty file still has a place although both of its sizes are 0.
  EXPECT_EQ(words(first),
            (std::vector<std::string>{"0", "1", "0", std::to_string(first_packed), "10", "FIRST.TXT"}));
  EXPECT_EQ(words(second), (std::vector<std::string>{"1", "-", "-", "-", "-", "(placeholder)"}));
  EXPECT_EQ(words(third), (std::vector<std::string>{"2", "1", std::to_string(layout.members[2].start_offset),
                                                    "0", "0", "SECOND"}));
}

// Stored names are in the PC character set. pack stores a host name's
// characters by their codes there; list shows, and extract creates, the
// UTF-8 text of the stored name, so a name comes back as it went in.
TEST_F(Westdisk, NamesInThePcCharacterSet) {
  // In the PC character set the three accented letters are the single bytes 90, 81 and 8B (hex),
  // while in UTF-8 each takes two bytes. The stored name is therefore 3 bytes shorter than this
  // one.
  const std::string name = "CAF\u00C9 \u00FCn\u00EF.TXT";
  const auto args = inputs({{name, "coffee"}});
  ASSERT_EQ(westdisk({"pack", (root() / "d").string(), args[0]}).status, 0);
  const DiskSetImage image = read_disk_set(root() / "d");
  const ParsedDiskSet layout = parse_disk_set(image);
  // Reads the member's bytes from its place in the set, so that the name is checked as stored and
  // not as westdisk shows it.
  DiskSetCursor cursor(image, layout, layout.members[0]);
  const packed_file::MemberHead head =
      packed_file::read_member_head([&](uint8_t* dest, uint16_t n) { return cursor(dest, n); });
  EXPECT_EQ(std::string(head.name), "CAF\x90 \x81n\x8B.TXT");

  const ToolRun listed = westdisk({"list", (root() / "d").string()});
  // The two spaces before and the newline after make sure that the whole name is shown, with
  // nothing added on either side.
  EXPECT_NE(listed.out.find("  " + name + "\n"), std::string::npos) << listed.out;
  ASSERT_EQ(westdisk({"extract", "-C", (root() / "out").string(), (root() / "d").string()}).status, 0);
  EXPECT_EQ(read_file(root() / "out" / name), "coffee");

  // The first name has characters outside the PC set. The second holds a lone byte 82 (hex), which
  // is not valid UTF-8; it must be refused and not stored as if it were already a PC character
  // code.
  for (const std::string& unstorable : {std::string("\u65E5\u672C.TXT"), std::string("RAW\x82.TXT")}) {
    const auto more = inputs({{unstorable, "x"}});
    const ToolRun run = westdisk({"pack", (root() / "p").string(), more[0]});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("characters that the PC character set lacks"), std::string::npos) << run.err;
  }
}

TEST_F(Westdisk, ExtractTakesTheMembersAsked) {
  const auto args = inputs({{"ZERO", "0"}, {"ONE", "1"}, {"TWO", "2"}});
  ASSERT_EQ(westdisk({"pack", (root() / "d").string(), args[0], args[1], args[2]}).status, 0);
  // The members are asked for out of table order and with one left out, so extract can neither
  // stop at the first nor take the range between them.
  const ToolRun run =
      westdisk({"extract", "-d", (root() / "out").string(), (root() / "d").string(), "2", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(root() / "out" / "ZERO"), "0");
  EXPECT_EQ(read_file(root() / "out" / "TWO"), "2");
  EXPECT_FALSE(fs::exists(root() / "out" / "ONE"));
}

TEST_F(Westdisk, WrongRequestsFail) {
  const auto args = inputs({{"ZERO", "0"}, {"", std::nullopt}});
  ASSERT_EQ(westdisk({"pack", (root() / "d").string(), args[0], args[1]}).status, 0);
  const std::string disks = (root() / "d").string();
  const std::string out = (root() / "out").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // Status 2 is for a command line that is wrong in itself, 1 for one that is well formed but
  // fails on the files or the set. A disk size of 0 is thus 2, but 9 is 1: it is a valid number,
  // yet west.01 needs 6 bytes of header and 4 for each member, 10 for a single one. A path after
  // the set is taken as a member's name and not as the output folder.
  const Case cases[] = {
      {{}, 2, "Usage"},
      {{"unpack", disks}, 2, "unknown command 'unpack'"},
      {{"--colour", "list", disks}, 2, "unrecognized option '--colour'"},
      {{"extract", "-C", out, disks, "2"}, 1, "no member 2; the set has 2 members"},
      {{"extract", "-C", out, disks, "1"}, 1, "member 1 is a placeholder"},
      {{"extract", "-C", out, disks, "ONE"}, 1, "no member matches 'ONE'"},
      {{"extract", "-C", out, disks, out}, 1, "no member matches '" + out + "'"},
      {{"extract"}, 2, "extract needs DISK_DIR"},
      {{"extract", disks, "-C"}, 2, "option requires an argument -- 'C'"},
      {{"extract", "--stdout", disks}, 2, "needs DISK_DIR and a MEMBER"},
      {{"extract", "--overwrite", "--keep-old", disks}, 2, "exclude each other"},
      {{"extract", "-O", "--overwrite", disks, "0"}, 2, "do not go with it"},
      {{"extract", "-O", "--directory", out, disks, "0"}, 2, "do not go with it"},
      {{"list", disks, out}, 2, "extra operand"},
      {{"list", "--quiet", disks}, 2, "unrecognized option '--quiet'"},
      {{"check", "-x", disks}, 2, "invalid option -- 'x'"},
      {{"list", (root() / "nothing").string()},
       1,
       "cannot open '" + (root() / "nothing").string() + "': No such file or directory"},
      {{"check", args[0]}, 1, "Not a directory"},
      {{"list", root().string()}, 1, "no west.01 in"},
      {{"pack", (root() / "p").string()}, 2, "at least one FILE"},
      {{"pack", "--disk-size"}, 2, "option '--disk-size' requires an argument"},
      {{"pack", "--disk-size", "many", (root() / "p").string(), args[0]}, 2, "--disk-size wants a number"},
      {{"pack", "--disk-size", "0", (root() / "p").string(), args[0]}, 2, "--disk-size"},
      {{"pack", "--disk-size", "9", (root() / "p").string(), args[0]}, 1, "no room"},
      {{"pack", "--color", (root() / "p").string(), args[0]}, 2, "unrecognized option '--color'"},
      {{"pack", (root() / "p").string(), (root() / "missing.txt").string()},
       1,
       "cannot stat '" + (root() / "missing.txt").string() + "': No such file or directory"},
      {{"pack", (root() / "p").string(), root().string()}, 1, "'" + root().string() + "': Is a directory"},
      {{"pack", (root() / "p").string(), "/dev/null"}, 1, "'/dev/null': not a regular file"},
  };
  for (const Case& c : cases) {
    const ToolRun run = westdisk(c.args);
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    EXPECT_EQ(run.status, c.status) << line;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << line << "\n" << run.err;
  }
  // The pack cases that name a disk folder all name this one, so a single look after the loop
  // covers them.
  EXPECT_FALSE(fs::exists(root() / "p")) << "a failed pack writes no disks";
}

TEST_F(Westdisk, HelpAndVersionAreShownOnRequest) {
  // The first list spells out its type because the element type cannot be deduced from the bare
  // braces that follow it.
  for (const auto& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"pack", "--help"}, {"list", "-h"}}) {
    const ToolRun run = westdisk(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("westdisk pack [--disk-size BYTES]"), std::string::npos);
    EXPECT_NE(run.out.find("Full documentation: man westdisk\n"), std::string::npos);
  }
  for (const auto& args : {std::vector<std::string>{"--version"}, {"check", "--version"}}) {
    const ToolRun run = westdisk(args);
    EXPECT_EQ(run.status, 0);
    // Compared whole, so that version output stays one line with nothing before or after it.
    EXPECT_EQ(run.out, "westdisk (Orvale) " ORVALE_VERSION "\n");
  }
}

TEST_F(Westdisk, PackRefusesNamesTheInstallerWouldRefuse) {
  for (const testing_support::RefusedName& refused : testing_support::refused_names()) {
    // Only names that a host file can have.
    const std::string& name = refused.stored;
    // The length 2 keeps the zero byte in the set of characters searched for; without it the
    // literal would end after the slash. Names skipped here still reach extract in the next test,
    // which builds its set without host files.
    if (name.empty() || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
      continue;
    const auto args = inputs({{name, "data"}});
    const ToolRun run = westdisk({"pack", (root() / "p").string(), args[0]});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_NE(run.err.find("cannot store"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root() / "p"));
  }
}

// Sets made with names no packer of ours writes: extract keeps to OUT_DIR.
TEST_F(Westdisk, ExtractRefusesStoredNamesThatReachOutside) {
  const fs::path outside = root() / "outside";
  // The output folder lies one level inside another, so a name that climbs out with ".." would
  // land in a folder that is searched below.
  const fs::path out = outside / "out";
  fs::create_directories(out);
  std::vector<std::string> bad;
  for (const testing_support::RefusedName& refused : testing_support::refused_names())
    bad.push_back(refused.stored);
  std::vector<std::optional<std::vector<uint8_t>>> members;
  for (const std::string& name : bad) members.emplace_back(pack_member(name, bytes_of("evil")));
  // The good member comes last, so it is extracted only if the refused ones before it do not end
  // the run.
  members.emplace_back(pack_member("GOOD.TXT", bytes_of("good")));
  write_disk_set(root() / "d", build_disk_set(members));

  const ToolRun run = westdisk({"extract", "-C", out.string(), (root() / "d").string()});
  EXPECT_EQ(run.status, 1);
  for (size_t i = 0; i < bad.size(); ++i) {
    // A name of a length that is refused is not shown: "member N: ...".
    size_t begin = run.err.find("member " + std::to_string(i) + " (");
    // The character after the number matters in both searches: without it "member 1" would also be
    // found in "member 10".
    if (begin == std::string::npos) begin = run.err.find("member " + std::to_string(i) + ":");
    ASSERT_NE(begin, std::string::npos) << bad[i] << "\n" << run.err;
    const std::string line = run.err.substr(begin, run.err.find('\n', begin) - begin);
    EXPECT_NE(line.find("stored name refused"), std::string::npos) << bad[i] << ": " << line;
  }
  EXPECT_EQ(read_file(out / "GOOD.TXT"), "good");
  // Counts files at any depth under the outer folder. GOOD.TXT must be the only one, wherever a
  // refused name might have led.
  size_t in_out = 0;
  for (const auto& entry : fs::recursive_directory_iterator(outside)) {
    if (entry.is_regular_file()) ++in_out;
  }
  EXPECT_EQ(in_out, 1u);
  EXPECT_FALSE(fs::exists("/tmp/EVIL.TXT"));
  EXPECT_FALSE(fs::exists(outside / "EVIL.TXT"));

  const ToolRun checked = westdisk({"check", (root() / "d").string()});
  EXPECT_EQ(checked.status, 1);
  // Each refused name counts as one problem and the good member as none, so the total equals the
  // number of bad names.
  EXPECT_NE(checked.out.find(std::to_string(bad.size()) + " problems found"), std::string::npos)
      << checked.out;
}

// ---- check: a table of broken sets ----

// A set of three members over several disks, with the place of each
// member's header in the disk files.
struct SampleSet {
  DiskSetImage image;
  // Parsed from the intact image and not renewed when a case edits the bytes, so offsets taken
  // from it still point at the original places.
  ParsedDiskSet layout;
  // Disk numbers count from 1 and the vectors from 0, hence the - 1. Use this and disk_of for
  // members that hold a file; a placeholder has no header to point at.
  size_t header_at(size_t member) const {  // file offset on its start disk
    return layout.data_starts[layout.members[member].start_disk - 1] + layout.members[member].start_offset;
  }
  std::string& disk_of(size_t member) { return image.disks[layout.members[member].start_disk - 1]; }
};

SampleSet sample_set() {
  SampleSet set;
  set.image = build_disk_set(
      {pack_member("FIRST.TXT", text_like(3000, 1)), std::nullopt,
       pack_member("SECOND.TXT", text_like(6000, 2)), pack_member("NOISE.BIN", random_bytes(9000, 3))},
      3000);
  set.layout = parse_disk_set(set.image);
  return set;
}

// Overwrites four bytes in place, low byte first as the disk files store numbers. The string is
// not extended, so at + 4 must lie within it.
void put32(std::string& disk, size_t at, uint32_t value) { platform::store_le32(disk.data() + at, value); }

TEST_F(Westdisk, CheckFindsEachKindOfDamage) {
  {
    // Checks what the cases rely on: enough disks for the edits of the second and third and for
    // the loss of the last, and a sample without problems of its own.
    const SampleSet set = sample_set();
    ASSERT_GE(set.image.disks.size(), 4u);
    ASSERT_TRUE(set.layout.problems.empty());
    // The damage below patches member 2's header, which lies whole on one disk.
    ASSERT_LE(set.header_at(2) + 22 + 10, set.image.disks[set.layout.members[2].start_disk - 1].size());
  }
  struct Case {
    // The row called "no damage" is recognised by this text in the loop, so rewording it would
    // turn its expectations round.
    const char* what;
    std::function<void(SampleSet&)> damage;
    const char* says;
  };
  // West.01 starts with 4 bytes for the size of its data area and 2 for the member count, then 4
  // bytes for each member, which puts this entry at byte 14.
  const size_t entry2 = 6 + 4 * 2;  // member 2's table entry in west.01
  // A table entry has the start disk in its low byte and the offset in the three above, so 5u << 8
  // means disk 0 with offset 5, and 100u disk 100 with offset 0. The table of four entries ends at
  // 6 + 16 = 22, so cutting west.01 to 20 bytes splits the last one. Cutting it to 5 leaves half
  // of the member count.
  const Case cases[] = {
      {"no damage", [](SampleSet&) {}, "no damage found"},
      {"disk file cut short", [](SampleSet& s) { s.image.disks[1].resize(s.image.disks[1].size() - 10); },
       "west.02: the data area holds"},
      {"bytes after the data area", [](SampleSet& s) { s.image.disks[2] += "xx"; },
       "west.03: 2 bytes after the data area"},
      {"last disk missing", [](SampleSet& s) { s.image.disks.pop_back(); }, "runs past the end of the data"},
      {"empty data area", [](SampleSet& s) { put32(s.image.disks[1], 0, 0); },
       "west.02: the data area is empty"},
      {"disk header cut short", [](SampleSet& s) { s.image.disks[2].resize(3); },
       "west.03: the disk header is cut short"},
      {"disk 1 without member count", [](SampleSet& s) { s.image.disks[0].resize(5); },
       "member count is cut short"},
      {"member count above 8190",
       [](SampleSet& s) {
         // Low byte first, FF and 1F make 1FFF in hex, which is 8191 and so one above the limit.
         s.image.disks[0][4] = static_cast<char>(0xFF);
         s.image.disks[0][5] = static_cast<char>(0x1F);
       },
       "member count 8191 is above 8190"},
      {"table past the end of disk 1", [](SampleSet& s) { s.image.disks[0].resize(6 + 4 * 3 + 2); },
       "runs past the end of the file"},
      {"start offset beyond the data",
       [&](SampleSet& s) { put32(s.image.disks[0], entry2, 1u | (s.layout.data_sizes[0] + 1) << 8); },
       "lies beyond the data area of west.01"},
      {"start disk 0 but no placeholder", [&](SampleSet& s) { put32(s.image.disks[0], entry2, 5u << 8); },
       "start disk 0 lies outside 1 to 99"},
      {"start disk 100", [&](SampleSet& s) { put32(s.image.disks[0], entry2, 100u); },
       "start disk 100 lies outside 1 to 99"},
      {"start disk missing", [&](SampleSet& s) { put32(s.image.disks[0], entry2, 9u); },
       "starts on west.09, after west.05, which is missing"},
      {"name with a backslash", [](SampleSet& s) { s.disk_of(2)[s.header_at(2) + 22 + 2] = '\\'; },
       "member 2 (SE\\OND.TXT): stored name refused: name holds a folder separator"},
      {"name length 0",
       [](SampleSet& s) {
         // The name length takes the two bytes at 20 and 21 of the member's head, and the name
         // starts at 22. With a length of 0 there is no name to show, so the report gives the
         // index alone.
         s.disk_of(2)[s.header_at(2) + 20] = 0;
         s.disk_of(2)[s.header_at(2) + 21] = 0;
       },
       "member 2: stored name refused: name length outside 1 to 127 (0)"},
      {"packed size too small",
       [](SampleSet& s) {
         std::string& disk = s.disk_of(2);
         const size_t at = s.header_at(2) + packed_file::kPackedSizeOffset;
         const uint32_t packed = platform::load_le32(disk.data() + at);
         // With half the packed size the stream ends while the unpacked size still asks for more
         // data.
         put32(disk, at, packed / 2);
       },
       "bytes is cut short"},
      {"packed size too large",
       [](SampleSet& s) {
         std::string& disk = s.disk_of(2);
         const size_t at = s.header_at(2) + packed_file::kPackedSizeOffset;
         const uint32_t packed = platform::load_le32(disk.data() + at);
         // The stream now takes in 5 bytes that follow it. Unpacking is complete before they are
         // reached, so they are reported as unused rather than as broken data.
         put32(disk, at, packed + 5);
       },
       "5 bytes at the end of its stream are never used"},
      {"unpacked size too large",
       [](SampleSet& s) { put32(s.disk_of(2), s.header_at(2) + packed_file::kUnpackedSizeOffset, 6000 * 3); },
       "cut short"},
      {"unpacked size past the stream end",
       [](SampleSet& s) {
         // A size near the top of 32 bits has to end in the same report once the stream runs out.
         put32(s.disk_of(2), s.header_at(2) + packed_file::kUnpackedSizeOffset, 0xFFFFFFF0u);
       },
       "cut short"},
      {"unpacked size too small",
       [](SampleSet& s) { put32(s.disk_of(2), s.header_at(2) + packed_file::kUnpackedSizeOffset, 1000); },
       "member 2 (SECOND.TXT)"},
  };
  for (const Case& c : cases) {
    // Each case gets a sample of its own, since the damage edits the image in place.
    SampleSet set = sample_set();
    c.damage(set);
    const fs::path folder = root() / "broken";
    fs::remove_all(folder);
    write_disk_set(folder, set.image);
    const ToolRun run = westdisk({"check", folder.string()});
    const bool whole = std::string(c.what) == "no damage";
    EXPECT_EQ(run.status, whole ? 0 : 1) << c.what << "\n" << run.err;
    // Damage goes to standard error; the verdict to standard output.
    EXPECT_NE((whole ? run.out : run.err).find(c.says), std::string::npos) << c.what << "\n" << run.err;
  }
}

// ---- extract: existing files, links, damage, choice, standard output ----

class WestdiskExtract : public Westdisk {
 protected:
  // The order here fixes the indexes that the tests use: README.TXT is 0, APD26.DAT 1, APD27.DAT 2
  // and WEST.SPG 3. If packing fails, the ASSERT ends SetUp with a fatal failure and the test body
  // does not run.
  void SetUp() override {
    const auto args = inputs({{"README.TXT", "new readme"},
                              {"APD26.DAT", "apd 26"},
                              {"APD27.DAT", "apd 27"},
                              {"WEST.SPG", "scenery"}});
    std::vector<std::string> pack = {"pack", disks()};
    pack.insert(pack.end(), args.begin(), args.end());
    ASSERT_EQ(westdisk(pack).status, 0);
    // Made in advance because tests write their own files here before they extract, and listing a
    // folder that does not exist would throw.
    fs::create_directories(out());
  }
  std::string disks() const { return (root() / "d").string(); }
  fs::path out() const { return root() / "out"; }
};

TEST_F(WestdiskExtract, ExistingFilesAreReplacedOnlyWhenAsked) {
  using Contents = std::map<std::string, std::string>;
  const std::string outside = (root() / "outside.txt").string();
  // before sets up the output folder, and after is its whole content once the run is over, not
  // just the file in question. says is looked for in standard output followed by standard error,
  // so a case does not show which of them carried the text.
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::function<void(const fs::path&)> before;
    int status;
    Contents after;
    std::string says;
  };
  const auto own_readme = [](const fs::path& out) { write_file(out / "README.TXT", "my own notes"); };
  const Contents all_new = {{"README.TXT", "new readme"},
                            {"APD26.DAT", "apd 26"},
                            {"APD27.DAT", "apd 27"},
                            {"WEST.SPG", "scenery"}};
  Contents kept_readme = all_new;
  kept_readme["README.TXT"] = "my own notes";
  // A single file in the way stops the whole run: after the refusal README.TXT is alone in the
  // folder, although the other three members were free to go. With --keep-old the others are
  // extracted and the kept file is named as such. --overwrite replaces a link itself and leaves
  // its target alone, but does not replace a folder.
  const Case cases[] = {
      {"nothing there",
       {},
       [](const fs::path&) {},
       0,
       all_new,
       "README.TXT\nAPD26.DAT\nAPD27.DAT\nWEST.SPG\n"},
      {"a file there: refused, nothing changes",
       {},
       own_readme,
       1,
       {{"README.TXT", "my own notes"}},
       "README.TXT' exists; not replaced (use --overwrite or --keep-old)\nwestdisk: nothing extracted\n"},
      {"--overwrite", {"--overwrite"}, own_readme, 0, all_new, "README.TXT\n"},
      {"--keep-old", {"--keep-old"}, own_readme, 0, kept_readme, "kept README.TXT\nAPD26.DAT\n"},
      {"a link there: refused",
       {},
       [&](const fs::path& out) { fs::create_symlink(outside, out / "WEST.SPG"); },
       1,
       {{"WEST.SPG", "-> " + outside}},
       "WEST.SPG' exists"},
      {"a link there, --overwrite: the link is replaced",
       {"--overwrite"},
       [&](const fs::path& out) { fs::create_symlink(outside, out / "WEST.SPG"); },
       0,
       all_new,
       "WEST.SPG\n"},
      {"a folder there, --overwrite",
       {"--overwrite"},
       [](const fs::path& out) { fs::create_directory(out / "APD27.DAT"); },
       1,
       {{"APD27.DAT", "(folder)"}},
       "cannot replace '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out());
    fs::create_directories(out());
    // Written anew for each case, so a change made through a link shows in the case that caused
    // it.
    write_file(outside, "outside the folder");
    c.before(out());
    std::vector<std::string> args = {"extract", "-v", "-C", out().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(disks());
    const ToolRun run = westdisk(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
    EXPECT_EQ(folder_contents(out()), c.after);
    EXPECT_EQ(read_file(outside), "outside the folder") << "written through a link";
    for (const auto& entry : fs::directory_iterator(out())) {
      // The case with a folder in the way leaves that folder there on purpose; any other entry
      // must be a file or a link.
      if (entry.path().filename() == "APD27.DAT" && entry.is_directory()) continue;
      EXPECT_TRUE(entry.is_symlink() || entry.is_regular_file()) << entry.path();
    }
  }
}

// A damaged member leaves the file that was there as it was, and no
// temporary file behind.
TEST_F(WestdiskExtract, DamagedMemberNeverTouchesTheFileThere) {
  DiskSetImage image = read_disk_set(disks());
  const ParsedDiskSet layout = parse_disk_set(image);
  // Member 3's packed size halved: its stream ends early.
  std::string& disk = image.disks[layout.members[3].start_disk - 1];
  // This is the place of member 3's unpacked size. Its low byte becomes 200 while "scenery" has 7
  // bytes, so the stream runs out long before the promised size is reached.
  const size_t at = layout.data_starts[layout.members[3].start_disk - 1] + layout.members[3].start_offset +
                    packed_file::kUnpackedSizeOffset;
  disk[at] = static_cast<char>(200);
  write_disk_set(disks(), image);
  write_file(out() / "WEST.SPG", "the user's scenery");

  // Given --overwrite, extract may replace the file, so it is the damage alone that has to hold it
  // back.
  const ToolRun run = westdisk({"extract", "--overwrite", "-C", out().string(), disks(), "WEST.SPG"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("member 3 (WEST.SPG): "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("member 3 not extracted"), std::string::npos) << run.err;
  // The comparison covers the whole folder, so a temporary file left under any name would fail it
  // as well.
  EXPECT_EQ(folder_contents(out()), (std::map<std::string, std::string>{{"WEST.SPG", "the user's scenery"}}));

  const ToolRun listed = westdisk({"extract", "-O", disks(), "3"});
  EXPECT_EQ(listed.status, 1);
}

TEST_F(WestdiskExtract, MembersAreChosenByIndexOrName) {
  struct Case {
    std::vector<std::string> members;
    int status;
    std::vector<std::string> files;
  };
  // Patterns ignore letter case and must fit the whole name: "APD2?" matches nothing, as it leaves
  // out the extension. A member chosen twice, like 3 and west.spg, is extracted once and does not
  // collide with itself. Where one operand matches nothing, the members that others chose are
  // still extracted, but the status is 1.
  const Case cases[] = {
      {{"*.dat"}, 0, {"APD26.DAT", "APD27.DAT"}},
      {{"readme.txt"}, 0, {"README.TXT"}},
      {{"apd2?.*"}, 0, {"APD26.DAT", "APD27.DAT"}},
      {{"a*7*"}, 0, {"APD27.DAT"}},
      {{"*.*"}, 0, {"APD26.DAT", "APD27.DAT", "README.TXT", "WEST.SPG"}},
      {{"3", "west.spg", "0"}, 0, {"README.TXT", "WEST.SPG"}},
      {{"*.BGL", "0"}, 1, {"README.TXT"}},
      {{"APD2?"}, 1, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& m : c.members) line += m + " ";
    SCOPED_TRACE(line);
    fs::remove_all(out());
    std::vector<std::string> args = {"extract", "-q", "-C", out().string(), disks()};
    args.insert(args.end(), c.members.begin(), c.members.end());
    const ToolRun run = westdisk(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::vector<std::string> files;
    for (const auto& [name, content] : folder_contents(out())) files.push_back(name);
    EXPECT_EQ(files, c.files);
  }
}

TEST_F(WestdiskExtract, StdoutGetsTheMembersBytesAndNothingElse) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Members follow each other in the order of the operands, with nothing between them: WEST.SPG
  // comes before APD26.DAT here despite its higher index. Member 1, already chosen by "*.dat", is
  // not written again. After "--" the rest are operands.
  const Case cases[] = {
      {{"extract", "--stdout", disks(), "2"}, "apd 27"},
      {{"extract", "-O", disks(), "WEST.SPG", "APD26.DAT"}, "sceneryapd 26"},
      {{"extract", "-O", disks(), "*.dat", "1"}, "apd 26apd 27"},
      {{"extract", disks(), "--stdout", "--", "0"}, "new readme"},
  };
  for (const Case& c : cases) {
    const ToolRun run = westdisk(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(fs::is_empty(out()));
  }
}

// ---- list: damage, totals and JSON ----

TEST_F(Westdisk, ListTellsOfADamagedOrIncompleteSet) {
  struct Case {
    const char* what;
    std::function<void(DiskSetImage&)> damage;
    int status;
    const char* says;
  };
  // The 12000 random bytes of member 2 start on west.01 and run through all four disks, so the
  // loss of any later disk breaks it. The report names the first disk that is missing: west.04 in
  // one case, west.02 when only west.01 is left.
  const Case cases[] = {
      {"whole", [](DiskSetImage&) {}, 0, ""},
      {"last disk missing", [](DiskSetImage& image) { image.disks.pop_back(); }, 1,
       "member 2 (TEXT.TXT): runs past the end of the data on west.03; west.04 is missing"},
      {"disk cut short", [](DiskSetImage& image) { image.disks[1].resize(100); }, 1,
       "west.02: the data area holds 96"},
      {"only disk 1", [](DiskSetImage& image) { image.disks.resize(1); }, 1,
       "member 2 (TEXT.TXT): runs past the end of the data on west.01; west.02 is missing"},
  };
  const auto args =
      inputs({{"A.TXT", "a"}, {"", std::nullopt}, {"TEXT.TXT", text_of(random_bytes(12000, 9))}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(westdisk({"pack", "-q", "--disk-size", "4000", (root() / "whole").string(), args[0], args[1],
                        args[2]})
                  .status,
              0);
    DiskSetImage image = read_disk_set(root() / "whole");
    ASSERT_EQ(image.disks.size(), 4u);
    c.damage(image);
    // A case may write fewer disks than the one before; a disk left over could stand in for the
    // one it means to be missing.
    fs::remove_all(root() / "d");
    write_disk_set(root() / "d", image);
    const ToolRun run = westdisk({"list", (root() / "d").string()});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    if (c.status == 0) {
      // The search above finds "" in any text, so the whole set needs this check to show that
      // nothing was reported.
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(westdisk({"check", (root() / "d").string()}).status, c.status);
  }
}

TEST_F(Westdisk, ListJsonHoldsWhatTheSetHolds) {
  const std::string spaced = "MY FILE.TXT";
  const auto args = inputs({{"FIRST.TXT", "first file"},
                            {"", std::nullopt},
                            {spaced, text_of(text_like(30000, 4))},
                            {"EMPTY", ""},
                            {"\u00DCBER.DAT", "x"}});
  std::vector<std::string> pack = {"pack", "-q", "--disk-size", "5000", (root() / "d").string()};
  pack.insert(pack.end(), args.begin(), args.end());
  ASSERT_EQ(westdisk(pack).status, 0);
  const ParsedDiskSet layout = parse_disk_set(read_disk_set(root() / "d"));

  const ToolRun run = westdisk({"list", "--json", (root() / "d").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json listed = nlohmann::json::parse(run.out);
  EXPECT_EQ(listed["disks"], read_disk_set(root() / "d").disks.size());
  ASSERT_EQ(listed["members"].size(), layout.members.size());
  // In table order; nullptr marks the placeholder, whose disk, offset and name are not compared.
  const char* names[] = {"FIRST.TXT", nullptr, "MY FILE.TXT", "EMPTY", "\u00DCBER.DAT"};
  uint64_t unpacked = 0;
  uint64_t packed = 0;
  for (size_t i = 0; i < layout.members.size(); ++i) {
    const nlohmann::json& member = listed["members"][i];
    EXPECT_EQ(member["index"], i);
    EXPECT_EQ(member["placeholder"], layout.members[i].is_placeholder());
    if (!names[i]) continue;
    EXPECT_EQ(member["disk"], layout.members[i].start_disk);
    EXPECT_EQ(member["offset"], layout.members[i].start_offset);
    EXPECT_EQ(member["name"], names[i]);
    EXPECT_TRUE(member["problem"].is_null());
    // The name from JSON chooses the member, whose bytes have the listed size.
    const ToolRun bytes =
        westdisk({"extract", "-O", (root() / "d").string(), member["name"].get<std::string>()});
    // Sizes are checked against bytes really extracted, then summed for comparison with the totals
    // below.
    EXPECT_EQ(bytes.out.size(), member["unpacked"].get<size_t>());
    unpacked += member["unpacked"].get<uint64_t>();
    packed += member["packed"].get<uint64_t>();
  }
  // The total counts members that hold a file, so it is 4 although the members array has 5
  // entries, the placeholder among them.
  EXPECT_EQ(listed["totals"]["members"], 4);
  EXPECT_EQ(listed["totals"]["placeholders"], 1);
  EXPECT_EQ(listed["totals"]["unpacked"], unpacked);
  EXPECT_EQ(listed["totals"]["packed"], packed);
  EXPECT_TRUE(listed["problems"].empty());

  const ToolRun text = westdisk({"list", (root() / "d").string()});
  // The text line below spells out "2 disks", so a sample that packs to another number has to stop
  // here and not fail there.
  ASSERT_EQ(listed["disks"], 2);
  EXPECT_NE(text.out.find("total: 4 members, 1 placeholder, 2 disks; " + std::to_string(packed) +
                          " bytes packed, " + std::to_string(unpacked) + " unpacked\n"),
            std::string::npos)
      << text.out;
}

// ---- pack: looking at each FILE first ----

TEST_F(Westdisk, PackWarnsForNamesThatAreNotDos83) {
  struct Case {
    std::string name;
    bool dos_name;
  };
  // A DOS name has up to 8 characters, then at most one dot with up to 3 more, and no spaces;
  // lower case is accepted. ABCDEFGH.TXT just fits, while ABCDEFGHI.TXT is one character too long.
  const Case cases[] = {
      {"TRES.SPG", true},
      {"apd26.dat", true},
      {"README", true},
      {"ABCDEFGH.TXT", true},
      {"ABCDEFGHI.TXT", false},
      {"A.TEXT", false},
      {"my long file name.textfile", false},
      {"A.B.C", false},
      {"A B.TXT", false},
  };
  testing_support::for_each_case(cases, [&](const Case& c) {
    fs::remove_all(root() / "p");
    const auto args = inputs({{c.name, "data"}});
    const ToolRun run = westdisk({"pack", "-q", (root() / "p").string(), args[0]});
    EXPECT_EQ(run.status, 0);
    // Comparing two truth values checks both directions: the warning must appear for a bad name,
    // even with -q, and must stay away for a good one.
    EXPECT_EQ(run.err.find("warning: \"" + c.name + "\" is not a DOS 8.3 name") != std::string::npos,
              !c.dos_name)
        << run.err;
    std::vector<std::string> strict_args = {"pack", "-q", "--strict", (root() / "s").string()};
    // --strict also refuses a set that the installer cannot install, so the name is placed at
    // index 22 of a complete layout. That leaves the name as the one possible reason for a
    // refusal.
    for (const std::string& file : installer_set({{22, {c.name, "data"}}})) strict_args.push_back(file);
    const ToolRun strict = westdisk(strict_args);
    EXPECT_EQ(strict.status, c.dos_name ? 0 : 1) << strict.err;
    if (!c.dos_name) {
      EXPECT_NE(strict.err.find("not a DOS 8.3 name (--strict)"), std::string::npos);
    }
    fs::remove_all(root() / "s");
  });
}

// pack streams: a file packed in pieces makes the stream of the whole, and
// the set extracts to it.
TEST_F(Westdisk, PackedInPiecesAsAWhole) {
  // Text, noise and then a run of zeros give 700000 + 300000 + 200000 = 1200000 bytes, so the
  // stream has to pass between data that packs well and data that hardly packs at all.
  std::vector<uint8_t> data = text_like(700000, 5);
  const std::vector<uint8_t> noise = random_bytes(300000, 6);
  data.insert(data.end(), noise.begin(), noise.end());
  data.resize(data.size() + 200000, 0);
  write_file(input("BIG.DAT"), text_of(data));
  ASSERT_EQ(
      westdisk({"pack", "-q", "--disk-size", "100000000", (root() / "d").string(), input("BIG.DAT").string()})
          .status,
      0);
  // pack_member gets all the data at once and serves as the reference for what the command wrote.
  const std::vector<uint8_t> whole = pack_member("BIG.DAT", data);
  const DiskSetImage image = read_disk_set(root() / "d");
  const ParsedDiskSet layout = parse_disk_set(image);
  // The disk size leaves room for everything on west.01, so its data area, from its start to the
  // end of the file, is this one member and can be compared byte for byte.
  EXPECT_EQ(image.disks[0].substr(layout.data_starts[0]), text_of(whole));
  const ToolRun run = westdisk({"extract", "-O", (root() / "d").string(), "0"});
  EXPECT_EQ(run.out, text_of(data));
}

}  // namespace
