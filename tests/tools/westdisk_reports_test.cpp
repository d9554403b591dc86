// What westdisk tells the user: the same damage in the same lines from
// list, check and extract, the installer's layout, and what pack leaves in
// its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/disk_image.h"
#include "archive/pack.h"
#include "tests/archive/archive_test_support.h"
#include "tests/tools/westdisk_fixture.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace archive_testing;
using testing_support::read_file;
using testing_support::write_file;

// Builds small disk sets in a sandbox, runs westdisk on them in-process and compares exit status,
// messages and the files left behind. Sets come from pack itself, or from build_disk_set and
// altered images where pack would not make them. The table-driven tests reuse fixed folders such
// as d, out and s for all their cases, so each case clears what an earlier one left before it
// runs. Folder checks go through names_in, which sorts the names, so expected lists must be sorted
// too, and which gives an empty list for a folder that does not exist.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Trailing newlines are skipped first, so the result is the last line that holds text. For
// "a\nb\n" the last character kept is at 2 and the newline before it at 1, which gives "b". Text
// that is empty or all newlines gives "".
std::string last_line(const std::string& text) {
  const size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const size_t begin = text.rfind('\n', end);
  return text.substr(begin == std::string::npos ? 0 : begin + 1,
                     end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

// A set over three disks, damaged; the lines that list, check and extract
// must all give for it, and those that none may give.
TEST_F(Westdisk, DamageIsToldAlikeByListCheckAndExtract) {
  const auto files = inputs({{"A.TXT", text_of(random_bytes(3000, 1))},
                             {"B.TXT", text_of(random_bytes(3000, 2))},
                             {"C.TXT", text_of(random_bytes(3000, 3))},
                             {"D.TXT", text_of(random_bytes(3000, 4))}});
  // Damage is done to the disk files after pack has written them. An entry of lines must match a
  // whole line of standard error, while an entry of never may not turn up even as part of one.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> lines;  // after "westdisk: FOLDER: "
    std::vector<std::string> never;
  };
  // Each file is 3000 random bytes, which hardly shrink, so on disks of 4000 bytes B.TXT starts on
  // west.01 and runs on into west.02. Members 2 and 3 go without a name where the disk with their
  // header is missing or lies behind a gap. A disk file starts with 4 bytes that hold the size of
  // its data area: cut to 100 bytes it has 96 left of 4000 - 4 = 3996.
  const Case cases[] = {
      {"west.02 missing",
       [](const fs::path& d) { fs::remove(d / "west.02"); },
       {"member 1 (B.TXT): runs past the end of the data on west.01; west.02 is missing",
        "member 2: starts on west.02, which is missing",
        "member 3: starts on west.03, after west.02, which is missing"},
       {"west.03 is missing", "west.03, which is missing", "points outside"}},
      {"west.03 missing",
       [](const fs::path& d) { fs::remove(d / "west.03"); },
       {"member 2 (C.TXT): runs past the end of the data on west.02; west.03 is missing",
        "member 3: starts on west.03, which is missing"},
       {"west.04"}},
      {"west.02 cut short",
       [](const fs::path& d) { fs::resize_file(d / "west.02", 100); },
       {"west.02: the data area holds 96 bytes, the header says 3996"},
       {"is missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path disks = root() / "d";
    fs::remove_all(disks);
    // Files extracted by an earlier case would make extract refuse with a message about existing
    // files instead of reaching the damage.
    fs::remove_all(root() / "out");
    ASSERT_EQ(
        westdisk({"pack", "--disk-size", "4000", disks.string(), files[0], files[1], files[2], files[3]})
            .status,
        0);
    ASSERT_EQ(names_in(disks), (std::vector<std::string>{"west.01", "west.02", "west.03", "west.04"}));
    c.damage(disks);
    const std::map<std::string, ToolRun> runs = {
        {"list", westdisk({"list", disks.string()})},
        {"check", westdisk({"check", disks.string()})},
        {"extract", westdisk({"extract", "-C", (root() / "out").string(), disks.string()})},
    };
    for (const auto& [command, run] : runs) {
      EXPECT_EQ(run.status, 1) << command;
      for (const std::string& line : c.lines) {
        // The newline belongs to the search, so a message that goes on with further text does not
        // pass for the expected one.
        EXPECT_NE(run.err.find("westdisk: " + disks.string() + ": " + line + "\n"), std::string::npos)
            << command << ": " << line << "\n"
            << run.err;
      }
      for (const std::string& wrong : c.never)
        EXPECT_EQ(run.err.find(wrong), std::string::npos) << command << "\n" << run.err;
      EXPECT_EQ(run.out.find("westdisk:"), std::string::npos)
          << command << " reports damage on standard output";
    }
  }
}

// Requests that are refused or fail: the status, and where and what is
// said; a usage error points at --help on standard error.
TEST_F(Westdisk, MessagesAndStatuses) {
  const auto files = inputs({{"ZERO.TXT", "0"}, {"", std::nullopt}, {"TWO.TXT", "2"}});
  const std::string disks = (root() / "d").string();
  ASSERT_EQ(westdisk({"pack", disks, files[0], files[1], files[2]}).status, 0);
  // A set with two members of one name, which no pack of ours makes.
  write_disk_set(root() / "twice", build_disk_set({pack_member("SAME.TXT", bytes_of("one")),
                                                   pack_member("same.txt", bytes_of("two"))}));
  const std::string twice = (root() / "twice").string();
  const std::string out = (root() / "out").string();
  // Same file name in another folder: pack stores the last part of the path, so this one clashes
  // with member 0.
  write_file(input("sub/ZERO.TXT"), "another zero");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole of standard error; "" asks for none
    // An empty string is found in any output, so "" asks for nothing here, unlike in err, which is
    // compared whole.
    std::string out;  // found in standard output
  };
  const std::string help = "Try 'westdisk --help' for more information.\n";
  // With -v the names go to standard output, but with -O they move to standard error, since
  // standard output then carries the members' bytes. SAME.TXT and same.txt clash because letter
  // case does not count in stored names. Failed requests give 1 and usage errors 2, the latter
  // with the hint at --help.
  const Case cases[] = {
      {{"extract", "-C", out, disks}, 0, "", ""},
      {{"extract", "-v", "-C", out, disks, "2"}, 0, "", "TWO.TXT\n"},
      {{"extract", "-O", "-v", disks, "2"}, 0, "TWO.TXT\n", "2"},
      {{"extract", "-C", out, disks, "NONE.TXT"},
       1,
       "westdisk: no member matches 'NONE.TXT'\nwestdisk: nothing extracted\n",
       ""},
      {{"extract", "-C", out, disks, "1"},
       1,
       "westdisk: member 1 is a placeholder and holds no file\nwestdisk: nothing extracted\n",
       ""},
      {{"extract", "-C", out, twice},
       1,
       "westdisk: members 0 and 1 have the same name \"same.txt\"\nwestdisk: nothing extracted\n",
       ""},
      {{"pack", (root() / "p").string(), files[0], input("sub/ZERO.TXT").string()},
       1,
       "westdisk: cannot store '" + input("sub/ZERO.TXT").string() +
           "' as \"ZERO.TXT\": member 0 has that name already\n",
       ""},
      {{"extract"}, 2, "westdisk: extract needs DISK_DIR\n" + help, ""},
      {{"list"}, 2, "westdisk: list needs DISK_DIR\n" + help, ""},
      {{"check", "--json", disks}, 2, "westdisk: unrecognized option '--json'\n" + help, ""},
      {{"extract", "-d"}, 2, "westdisk: option requires an argument -- 'd'\n" + help, ""},
      {{"pack", "--disk-size", "x", out, files[0]},
       2,
       "westdisk: --disk-size wants a number of bytes from 1 to 4294967295, not 'x'\n" + help,
       ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    // A file left by the case before would make extract refuse, and would also look like something
    // written by a refused run.
    fs::remove_all(out);
    const ToolRun run = westdisk(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    if (c.status != 0) {
      EXPECT_EQ(names_in(out), std::vector<std::string>()) << "a refused run writes nothing";
    }
  }
  EXPECT_FALSE(fs::exists(root() / "p"));
  EXPECT_EQ(names_in(out), std::vector<std::string>());
}

// extract takes its folder from -C, --directory or -d, makes it only then,
// and otherwise writes into the current folder; an operand is a member.
TEST_F(Westdisk, ExtractWritesWhereItIsTold) {
  const auto files = inputs({{"ONE.TXT", "1"}, {"TWO.TXT", "2"}});
  const std::string disks = (root() / "d").string();
  ASSERT_EQ(westdisk({"pack", disks, files[0], files[1]}).status, 0);
  // Two levels that do not exist yet, so extract has to make the parent folder as well.
  const fs::path deep = root() / "made" / "deeper";
  struct Case {
    std::vector<std::string> args;
    fs::path folder;
    std::vector<std::string> files;
  };
  const fs::path here = root() / "here";
  fs::create_directories(here);
  const Case cases[] = {
      {{"-C", deep.string()}, deep, {"ONE.TXT", "TWO.TXT"}},
      {{"--directory=" + deep.string(), "TWO.TXT"}, deep, {"TWO.TXT"}},
      {{"-d", deep.string(), "1"}, deep, {"TWO.TXT"}},
      {{"ONE.TXT"}, here, {"ONE.TXT"}},
  };
  const fs::path started_in = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    fs::remove_all(root() / "made");
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The set goes in right after the command and before the options, as in "extract d -C deep",
    // so options must also be accepted after an operand.
    args.insert(args.begin() + 1, disks);
    fs::current_path(here);
    const ToolRun run = westdisk(args);
    // The current folder belongs to the whole test process, so it is put back at once, before
    // anything else depends on it.
    fs::current_path(started_in);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(names_in(c.folder), c.files);
  }
}

// Whether the installer can install a set: the members it takes by index
// (0, 20 to 42), and member 20, which it renames, being west.spg.
TEST_F(Westdisk, InstallerLayoutIsCheckedByPackAndCheck) {
  // changes and count go to installer_set. refusal is the reason alone, without the words that
  // pack and check put before it; nullopt means that the set can be installed.
  struct Case {
    const char* what;
    std::map<size_t, Change> changes;
    size_t count;
    std::optional<std::string> refusal;
  };
  const std::string taken_missing = ", which it takes, is missing or cannot be unpacked";
  // With 50 entries, members 43 to 49 are extra files and do no harm; with 27 the table ends at
  // member 26, and its length is reported rather than each absent member. Neighbouring indexes are
  // joined, so 0, 30 and 31 become "0 and 30 to 31". A placeholder at 20 counts as missing, not as
  // a wrong name.
  const Case cases[] = {
      {"the whole layout", {}, 43, std::nullopt},
      {"member 20 in lower case", {{20, {"west.spg", "scenery"}}}, 43, std::nullopt},
      {"a member the installer never takes", {{5, {"EXTRA.TXT", "x"}}}, 43, std::nullopt},
      {"more members than it takes", {}, 50, std::nullopt},
      {"members 0 to 26 only",
       {},
       27,
       "its table has 27 entries; the installer takes members 0 and 20 to 42"},
      {"member 22 a placeholder", {{22, {"", std::nullopt}}}, 43, "member 22" + taken_missing},
      {"members 0, 30 and 31 placeholders",
       {{0, {"", std::nullopt}}, {30, {"", std::nullopt}}, {31, {"", std::nullopt}}},
       43,
       "members 0 and 30 to 31, which it takes, are missing or cannot be unpacked"},
      {"member 20 another file",
       {{20, {"SCENERY.SPG", "scenery"}}},
       43,
       "member 20 is \"SCENERY.SPG\", not west.spg, which it renames to sd-west.spg"},
      {"member 20 a placeholder", {{20, {"", std::nullopt}}}, 43, "member 20" + taken_missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root() / "in");
    fs::remove_all(root() / "d");
    // Whether this folder exists after the strict run is itself checked below, so it must be gone
    // beforehand.
    fs::remove_all(root() / "s");
    std::vector<std::string> args = {"pack", (root() / "d").string()};
    std::vector<std::string> strict = {"pack", "--strict", (root() / "s").string()};
    for (const std::string& file : installer_set(c.changes, c.count)) {
      args.push_back(file);
      strict.push_back(file);
    }
    // One sentence serves three places: pack's warning, the error of pack --strict and the last
    // line of check. A change of its wording has to reach all three.
    const std::string line = c.refusal ? "the installer cannot install this set: " + *c.refusal
                                       : "the installer can install this set";
    const ToolRun packed = westdisk(args);
    EXPECT_EQ(packed.status, 0);
    EXPECT_EQ(packed.err, c.refusal ? "westdisk: warning: " + line + "\n" : "");
    const ToolRun refused = westdisk(strict);
    EXPECT_EQ(refused.status, c.refusal ? 1 : 0);
    EXPECT_EQ(refused.err, c.refusal ? "westdisk: " + line + " (--strict)\n" : "");
    EXPECT_EQ(fs::exists(root() / "s"), !c.refusal);

    const ToolRun checked = westdisk({"check", (root() / "d").string()});
    // A set that the installer cannot use is still an undamaged one, so check succeeds whatever
    // its last line says.
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(last_line(checked.out), line);
  }
}

// A member the installer takes that is damaged is one it cannot install.
TEST_F(Westdisk, CheckTellsThatADamagedMemberCannotBeInstalled) {
  std::vector<std::string> args = {"pack", "-q", (root() / "d").string()};
  for (const std::string& file : installer_set({{30, {"BIG.DAT", text_of(random_bytes(5000, 4))}}})) {
    args.push_back(file);
  }
  ASSERT_EQ(westdisk(args).status, 0);
  DiskSetImage image = read_disk_set(root() / "d");
  const ParsedDiskSet layout = parse_disk_set(image);
  // A member starts with a head of 22 bytes and its name, here the 7 of BIG.DAT, so this is 100
  // bytes into its packed stream. Using disk 0 relies on member 30 starting on west.01.
  const size_t at = layout.data_starts[0] + layout.members[30].start_offset + 22 + 7 + 100;
  // XOR with a value other than zero changes a byte whatever it held, so the damage does not
  // depend on the random data.
  image.disks[0][at] = static_cast<char>(image.disks[0][at] ^ 0x5A);
  image.disks[0][at + 1] = static_cast<char>(image.disks[0][at + 1] ^ 0xA5);
  write_disk_set(root() / "d", image);
  const ToolRun checked = westdisk({"check", (root() / "d").string()});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find("member 30 (BIG.DAT): "), std::string::npos) << checked.err;
  EXPECT_EQ(last_line(checked.out), "the installer cannot install this set: member 30" +
                                        std::string(", which it takes, is missing or cannot be unpacked"));
}

// pack leaves its folder holding exactly the new set: disks of an older,
// larger set go, and so do this set's names in another letter case, which
// a DOS open could find instead; other files stay.
TEST_F(Westdisk, PackLeavesNoStaleDisks) {
  const fs::path disks = root() / "d";
  const auto big = inputs({{"BIG.DAT", text_of(random_bytes(9000, 5))}});
  ASSERT_EQ(westdisk({"pack", "-q", "--disk-size", "4000", disks.string(), big[0]}).status, 0);
  ASSERT_EQ(names_in(disks), (std::vector<std::string>{"west.01", "west.02", "west.03"}));
  // The new set needs one disk, so this name lies beyond it, and its capitals differ from the
  // names that pack writes.
  write_file(disks / "WEST.04", "stale");
  write_file(disks / "README", "the user's notes");
  fs::rename(disks / "west.01", disks / "West.01");

  const auto small = inputs({{"SMALL.TXT", "small"}});
  ASSERT_EQ(westdisk({"pack", "-q", disks.string(), small[0]}).status, 0);
  EXPECT_EQ(names_in(disks), (std::vector<std::string>{"README", "west.01"}));
  EXPECT_EQ(read_file(disks / "README"), "the user's notes");
  // The names alone would not tell an old west.01 from a new one; the content does.
  const ToolRun extracted = westdisk({"extract", "-O", disks.string(), "0"});
  EXPECT_EQ(extracted.out, "small");
}

// Names that are files in DOS but devices on Windows are refused there, as
// any refused name is, and are plain files elsewhere.
TEST_F(Westdisk, NamesOfWindowsDevices) {
  const std::vector<std::string> names = {"LPT4.TXT", "COM9", "CONOUT$"};
  std::vector<std::optional<std::vector<uint8_t>>> members;
  // Building the members directly goes round the name checks of the pack command. Member i has
  // names[i], and GOOD.TXT comes last as member 3.
  for (const std::string& name : names) members.emplace_back(pack_member(name, bytes_of(name)));
  members.emplace_back(pack_member("GOOD.TXT", bytes_of("good")));
  write_disk_set(root() / "d", build_disk_set(members));
  const fs::path out = root() / "out";
  const ToolRun run = westdisk({"extract", "-C", out.string(), (root() / "d").string()});
#ifdef _WIN32
  EXPECT_EQ(run.status, 1);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_NE(run.err.find("member " + std::to_string(i) + " (" + names[i] +
                           "): stored name refused: name is a device on this system\n"),
              std::string::npos)
        << run.err;
  }
  // A device name must be refused for what it is, not reported as a file that is already there.
  EXPECT_EQ(run.err.find("exists"), std::string::npos) << run.err;
  EXPECT_EQ(names_in(out), std::vector<std::string>{"GOOD.TXT"});
#else
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"COM9", "CONOUT$", "GOOD.TXT", "LPT4.TXT"}));
#endif
}

}  // namespace
