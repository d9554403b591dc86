// Whole-program runs through the installation steps: copies, directories,
// the disk set with its prompts and progress, and the FS5.INI update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "archive/disk_image.h"
#include "archive/pack.h"
#include "installer/install.h"
#include "platform/dos.h"
#include "tests/installer/damaged_disks.h"
#include "tests/installer/install_fixture.h"
#include "tests/installer/screen_cells.h"
#include "tests/support/host.h"
#include "tests/support/refused_names.h"
#include "tests/support/table.h"

using namespace installer;

namespace installer_test {
namespace {

namespace fs = std::filesystem;
using testing_support::write_file;

// The baseline for the FS5.INI checks. It ends in a line end, so the updated file is simply this
// text plus "DEVICE=HOLMDRV.FSO\r\n". Several tests compare against it without calling put_config,
// so it must stay equal to the configuration the fixture starts with.
const std::string kOldIni = "[FS5]\r\nSOUND=ON\r\n";

// The prompt list of a run that asks for disks 1 to n once, in rising order: n = 3 gives {1, 2,
// 3}. Zero or a negative n gives an empty list.
std::vector<int> one_to(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

// The progress window's disk number and bar cells on a screen; disk 0 when
// the window is not shown.
struct Progress {
  // 0 doubles as "no window", so test this before trusting cells, which is then 0 as well.
  int disk = 0;
  // Counts filled cells from 0 to 16, the width of the bar.
  int cells = 0;
};
// Works from the screen text alone: row 9 must hold the title, and the bar is then counted on row
// 11. It can be called at any moment of a run, since a screen without the title gives {0, 0}.
Progress progress_on(const bios::VideoState& v) {
  std::string line = platform::row_text(v, 0, 9);
  size_t at = line.find("Installing disk ");
  if (at == std::string::npos) return {};
  Progress p;
  // The title text before the number is 16 characters long, so the number's two characters start
  // at at + 16. std::stoi turns "02" into 2 and would throw if no digit stood there, which fails
  // the test if the layout of the line changes.
  p.disk = std::stoi(line.substr(at + 16, 2));
  // Columns 30 to 45 are the 16 bar cells, and character 219 is the solid block of the PC
  // character set. Cells drawn with other characters count as empty.
  for (int col = 30; col < 46; ++col) p.cells += cell_char(v, 11, col) == 219 ? 1 : 0;
  return p;
}

class InstallationTest : public InstallTest {
 protected:
  // A whole installation of the product from `disks` disks.
  InstallRun install(int disks, const std::function<void(platform::ScriptedFrontend&)>& prepare = {}) {
    // `disks` is really the number of prompts to answer. expect_complete wants the script used up,
    // so a test in which a disk is asked for twice must pass the length of its prompt list
    // instead.
    return run(kAcceptDefaults + disk_keys(disks), {}, prepare);
  }
  // A successful run ends by handing over to hubprep.exe and not by exiting, so a test must put
  // that program in place before using this check. The ASSERT returns from this helper alone: it
  // keeps r.exec from being read when empty, but the calling test goes on. The folders are
  // compared in canonical form, so links in the path make no difference.
  void expect_complete(const InstallRun& r) {
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.reason, platform::EndReason::kExec);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.script_done);
    ASSERT_TRUE(r.exec.has_value());
    EXPECT_EQ(r.exec->dos_path, "C:\\APD\\hubprep.exe");
    EXPECT_EQ(r.exec->argv, std::vector<std::string>{"hubprep.exe"});
    EXPECT_EQ(fs::canonical(r.exec->host_folder), fs::canonical(apd()));
  }
};

TEST_F(InstallationTest, WholeInstallationOverSeveralDisks) {
  // Spreads the members over disks with kAreaBytes of data each. The table has 43 entries, and
  // layout.spans is indexed by member number, not by position on the disks.
  DiskSetLayout layout = lay_out(product_members(), 43, kAreaBytes);
  int crossing = 0;
  for (int i : extraction_order()) {
    const auto& span = layout.spans[static_cast<size_t>(i)];
    crossing += span.last_disk != span.first_disk ? 1 : 0;
  }
  // These two checks guard the test data. If the product files shrank, the run could pass without
  // a change of disk inside a member, which is the case wanted here.
  ASSERT_GE(layout.areas.size(), 3u);
  ASSERT_GE(crossing, 2);  // members that run on from one disk to the next
  write_disks(a(), disk_files(layout));
  put_follow_on_program();

  InstallRun r = install(static_cast<int>(layout.areas.size()));
  expect_complete(r);
  // The prompts are compared twice: with the plain sequence 1 to n, and with what expected_prompts
  // works out from the layout. This also checks that helper, which EarlierDiskIsAskedForAgain
  // relies on where the order is not plain.
  EXPECT_EQ(r.prompts, one_to(static_cast<int>(layout.areas.size())));
  EXPECT_EQ(r.prompts, expected_prompts(layout));
  expect_installed_files();
  EXPECT_EQ(ini_text(), kOldIni + "DEVICE=HOLMDRV.FSO\r\n");
  // The backup has to be the file as it was before the module line was added.
  EXPECT_EQ(usa_text(), kOldIni);
  // The screen stays as the steps left it: the last window cleared to black.
  EXPECT_EQ(cell_attr(7, 21), 0x00);
  EXPECT_EQ(cell_attr(14, 58), 0x00);
}

TEST_F(InstallationTest, DisksMadeByTheDiskSetBuilder) {
  // Starts as 43 empty slots. Files go in by their own index, so a number without a product file
  // stays an absent member and does not shift the ones after it.
  std::vector<std::optional<std::vector<uint8_t>>> members(43);
  for (const ProductFile& f : product_files())
    members[static_cast<size_t>(f.index)] = pack_member(f.name, f.data);
  // Here build_disk_set lays out the disks, not the tests' own lay_out, so the run shows that the
  // builder and the installer agree on the format.
  DiskSetImage image = build_disk_set(members, 12000);
  ASSERT_GE(image.disks.size(), 3u);
  write_disk_set(a(), image);
  put_follow_on_program();
  InstallRun r = install(static_cast<int>(image.disks.size()));
  expect_complete(r);
  expect_installed_files();
}

// Disk 2 takes three keys: the second key of disk_keys(2) and then x both find no file, and the
// Enter after x finds the one written by the hook. With disk 1 before and n - 2 disks after, that
// makes n + 2 key waits, the length of the expected prompt list.
TEST_F(InstallationTest, PromptsStayUntilTheDiskCanBeOpened) {
  DiskSetLayout layout = lay_out(product_members(), 43, kAreaBytes);
  std::vector<std::string> files = disk_files(layout);
  write_disks(a(), files);
  fs::remove(a() / "west.02");
  put_follow_on_program();

  std::vector<std::string> disk2_screens;
  at_key_wait = [&](const bios::VideoState& v) {
    // The hook also runs at the dialog and at other disks' prompts. Those are skipped so that the
    // count below is of disk 2 alone.
    if (platform::row_text(v, 0, 9).find("Insert WEST disk 02") == std::string::npos) return;
    disk2_screens.push_back(platform::page_text(v, 0));
    // The file appears during the third wait, before its key is handled, so that key succeeds.
    // files counts from 0, which makes files[1] disk 2.
    if (disk2_screens.size() == 3) write_file(a() / "west.02", files[1]);
  };
  int n = static_cast<int>(files.size());
  InstallRun r = run(kAcceptDefaults + disk_keys(2) + "x{Enter}" + disk_keys(n - 2));
  expect_complete(r);
  std::vector<int> expected = {1, 2, 2, 2};
  for (int d = 3; d <= n; ++d) expected.push_back(d);
  EXPECT_EQ(r.prompts, expected);
  // A failed try shows nothing new.
  ASSERT_EQ(disk2_screens.size(), 3u);
  EXPECT_EQ(disk2_screens[0], disk2_screens[1]);
  EXPECT_EQ(disk2_screens[1], disk2_screens[2]);
  expect_installed_files();
}

TEST_F(InstallationTest, PromptWindow) {
  put_product_disks();
  std::unique_ptr<bios::VideoState> prompt;
  at_key_wait = [&](const bios::VideoState& v) {
    // Keeps a copy of the first prompt's screen, so the checks below read that moment and not the
    // screen the run ended with. The keys stop after the dialog, so the run gets no further than
    // this prompt.
    if (!prompt && platform::row_text(v, 0, 9).find("Insert WEST") != std::string::npos) {
      prompt = std::make_unique<bios::VideoState>(v);
    }
  };
  InstallRun r = run(kAcceptDefaults);
  ASSERT_TRUE(prompt);
  SCOPED_TRACE(screen_dump(*prompt));
  EXPECT_EQ(row_bytes(*prompt, 9, 24, 19), "Insert WEST disk 01");
  EXPECT_EQ(row_bytes(*prompt, 11, 30, 23), "Press ENTER to continue");
  EXPECT_EQ(row_bytes(*prompt, 12, 30, 17), "Press ESC to quit");
  EXPECT_TRUE(attrs_are(*prompt, 9, 24, 19, 0x31));
  // The frame runs from row 7, column 21 to row 14, column 58. That leaves 58 - 21 - 1 = 36 cells
  // between the top corners, and an unbroken line across them proves that there is no title.
  EXPECT_EQ(cell_char(*prompt, 7, 21), 213);
  EXPECT_EQ(row_bytes(*prompt, 7, 22, 36), std::string(36, '\xCD'));  // no title
  EXPECT_EQ(cell_char(*prompt, 14, 58), 190);
  // The screen has rows 0 to 24, so row 25 puts the cursor just below it, out of sight.
  EXPECT_EQ(prompt->cursor[0].row, 25);
  // The dialog was cleared to light grey before the steps began.
  EXPECT_EQ(cell_attr(*prompt, 4, 15), 0x07);
  EXPECT_EQ(cell_attr(*prompt, 19, 64), 0x07);
  EXPECT_EQ(r.prompts, std::vector<int>{1});
}

TEST_F(InstallationTest, EarlierDiskIsAskedForAgain) {
  // Member 21 lies before member 20 in the set, on an earlier disk.
  std::vector<PlacedMember> members = product_members();
  // Places the members as 0, 21, 1 to 20, 22 to 42, so 43 in all with none left out. The changed
  // place on the disks does not change the order in which the installer takes them.
  std::vector<PlacedMember> order = {members[0], members[21]};
  for (int i = 1; i <= 20; ++i) order.push_back(members[static_cast<size_t>(i)]);
  for (int i = 22; i <= 42; ++i) order.push_back(members[static_cast<size_t>(i)]);
  // An area of just 2000 bytes pushes members 20 and 21 onto different disks. With a large area
  // they could share one, and there would be no going back.
  DiskSetLayout layout = lay_out(order, 43, 2000);
  const auto& m20 = layout.spans[20];
  const auto& m21 = layout.spans[21];
  // Strictly less: member 21 must end before the disk on which member 20 begins, otherwise the
  // right disk could still be in the drive.
  ASSERT_LT(m21.last_disk, m20.first_disk);
  write_disks(a(), disk_files(layout));
  put_follow_on_program();

  std::vector<int> expected = expected_prompts(layout);
  // Passes the number of prompts, which is greater than the number of disks here because some are
  // asked for again.
  InstallRun r = install(static_cast<int>(expected.size()));
  expect_complete(r);
  EXPECT_EQ(r.prompts, expected);
  // Somewhere the prompts go back to a lower disk number.
  EXPECT_FALSE(std::is_sorted(r.prompts.begin(), r.prompts.end()));
  expect_installed_files();
}

// Disk numbers have two digits in the file names, as in west.02, so disk 10 is the first without a
// leading zero. The 4000-byte area is chosen to give 11 disks or more, so disk 10 is also followed
// by another one.
TEST_F(InstallationTest, DiskTenIsWest10) {
  DiskSetLayout layout = lay_out(product_members(), 43, 4000);
  ASSERT_GE(layout.areas.size(), 11u);
  write_disks(a(), disk_files(layout));
  put_follow_on_program();
  std::vector<int> shown_disks;
  InstallRun r = install(static_cast<int>(layout.areas.size()), [&](platform::ScriptedFrontend& keyboard) {
    keyboard.on_keyboard = [&](const bios::VideoState& v, size_t) {
      Progress p = progress_on(v);
      // Screens without the window are skipped, and a number is added only when it changes. Going
      // back to an earlier disk would therefore add a lower number and fail the is_sorted check.
      if (p.disk != 0 && (shown_disks.empty() || shown_disks.back() != p.disk)) shown_disks.push_back(p.disk);
    };
  });
  expect_complete(r);
  EXPECT_EQ(r.prompts, one_to(static_cast<int>(layout.areas.size())));
  EXPECT_NE(std::find(shown_disks.begin(), shown_disks.end(), 10), shown_disks.end());
  EXPECT_TRUE(std::is_sorted(shown_disks.begin(), shown_disks.end()));
  expect_installed_files();
}

TEST_F(InstallationTest, ProgressBarFollowsTheDataRead) {
  // Disk 1 holds 8 x 4096 data bytes; member 0 runs on to disk 2.
  std::vector<PlacedMember> members = product_members();
  // Member 0 must pack to more than the 32768 bytes of disk 1, so that the whole of that disk is
  // one stream. The check on last_disk below confirms that the noise did not shrink too far.
  members[0].bytes = pack_member("west.spg", noise(40000, 77));
  DiskSetLayout layout = lay_out(members, 43, 8 * 4096);
  ASSERT_EQ(layout.spans[0].last_disk, 2);
  write_disks(a(), disk_files(layout));
  put_follow_on_program();

  std::vector<int> disk1_bars;
  InstallRun r = install(static_cast<int>(layout.areas.size()), [&](platform::ScriptedFrontend& keyboard) {
    keyboard.on_keyboard = [&](const bios::VideoState& v, size_t) {
      Progress p = progress_on(v);
      if (p.disk == 1) disk1_bars.push_back(p.cells);
    };
  });
  expect_complete(r);
  // The keyboard is looked at at each refill and while the output grows:
  // each time the bar drawn by the refill before, two cells for every 4096
  // bytes.
  EXPECT_TRUE(std::is_sorted(disk1_bars.begin(), disk1_bars.end()));
  // One look at each of disk 1's 8 refills, and more while the output grows
  // (disk 1's 32 KiB of stream write far more than one run of 4096 bytes).
  EXPECT_GT(disk1_bars.size(), 8u);
  // std::unique drops only neighbouring repeats, which is enough once the list is known to be in
  // rising order.
  disk1_bars.erase(std::unique(disk1_bars.begin(), disk1_bars.end()), disk1_bars.end());
  // The bar's 16 cells stand for 8 blocks of 4096 bytes, so a block adds 2. The look at the first
  // refill sees 0 and the look at the eighth sees 14. A full bar of 16 is not seen here, because
  // member 0 runs straight on to disk 2.
  EXPECT_EQ(disk1_bars, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
}

TEST_F(InstallationTest, MemberStartingAtTheEndOfItsDisk) {
  // Member 0 fills disk 1 exactly; member 20's entry names disk 1 at an
  // offset equal to its data size, so its bytes come from disk 2.
  std::vector<PlacedMember> members = product_members();
  std::vector<PlacedMember> order = {members[0]};
  // Members 1 to 19 are left out so that member 20 follows member 0 directly and lands at the
  // start of disk 2.
  for (int i = 20; i <= 42; ++i) order.push_back(members[static_cast<size_t>(i)]);
  // Making the area exactly as large as member 0 is what fills disk 1 to its last byte.
  uint32_t area = static_cast<uint32_t>(members[0].bytes.size());
  DiskSetLayout layout = lay_out(order, 43, area);
  ASSERT_EQ(layout.spans[20].first_disk, 2);
  ASSERT_EQ(layout.spans[20].first_offset, 0u);
  // Disk 2 at offset 0 and disk 1 at offset `area` mean the same byte. The entry is changed to the
  // second form before disk_files turns the table into disk contents; later the change would have
  // no effect.
  layout.table[20] = entry(1, area);
  write_disks(a(), disk_files(layout));
  put_follow_on_program();

  std::vector<Progress> seen;
  InstallRun r = install(static_cast<int>(layout.areas.size()), [&](platform::ScriptedFrontend& keyboard) {
    // Every look at the keyboard is recorded, with or without the window, because the full bar may
    // show for a short time only.
    keyboard.on_keyboard = [&](const bios::VideoState& v, size_t) { seen.push_back(progress_on(v)); };
  });
  expect_complete(r);
  EXPECT_EQ(r.prompts, one_to(static_cast<int>(layout.areas.size())));
  // Between members the progress window shows the used-up disk 1 as a full
  // bar; the next refill then asks for disk 2.
  bool full_bar =
      std::any_of(seen.begin(), seen.end(), [](const Progress& p) { return p.disk == 1 && p.cells == 16; });
  EXPECT_TRUE(full_bar);
  expect_installed_files();
}

// The first Enter answers disk 1, x and F2 arrive while its data is unpacked, and disks - 1 keys
// remain for the other prompts. A stray key must not be taken as an answer or end the run, and
// script_done in expect_complete shows that the keys were used up.
TEST_F(InstallationTest, KeysWhileUnpacking) {
  int disks = put_product_disks();
  put_follow_on_program();
  // Letters and extended keys are taken by the polls and ignored.
  InstallRun r = run(kAcceptDefaults + "{Enter}x{F2}" + disk_keys(disks - 1));
  expect_complete(r);
  expect_installed_files();
}

TEST_F(InstallationTest, EscEndsTheInstallation) {
  struct Case {
    const char* name;
    std::string keys;
    bool apd_exists;
    // The exit status depends on whether an earlier DOS call failed, not on the abort itself. Esc
    // at the first prompt gives 0 when the APD folder is new, but 1 when it existed already.
    int status;
  };
  // The last two rows differ only in the wait before Esc: the long one lets the run reach the
  // second prompt, the short one ends it while disk 1 is still being unpacked.
  const Case cases[] = {
      {"at the first prompt", kAcceptDefaults + "{Esc}", false, 0},
      {"at the first prompt, APD there already", kAcceptDefaults + "{Esc}", true, 1},
      // Entering the existing FS5 folder on the way to its scenery folder
      // failed as "access denied".
      {"at the second prompt", kAcceptDefaults + disk_keys(1) + "{Wait 100000}{Esc}", false, 1},
      {"while unpacking", kAcceptDefaults + disk_keys(1) + "{Wait 3}{Esc}", false, 1},
  };
  testing_support::for_each_case(cases, [&](const Case& c) {
    // The APD folder left by the row before must go first, because its presence alone changes the
    // expected status.
    fs::remove_all(apd());
    if (c.apd_exists) fs::create_directories(apd());
    put_product_disks();
    InstallRun r = run(c.keys);
    EXPECT_EQ(r.output, "Installation Aborted\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.reason, platform::EndReason::kExit);
    EXPECT_TRUE(r.script_done);
    EXPECT_FALSE(r.exec.has_value());
    EXPECT_FALSE(fs::exists(scenery() / "sd-west.spg"));
    // The configuration update comes after the unpacking, so an abort in any of these places
    // leaves FS5.INI as it was and makes no FS5.USA.
    EXPECT_EQ(ini_text(), kOldIni);
    EXPECT_FALSE(fs::exists(dos_file(fs5(), "fs5.usa")));
    EXPECT_TRUE(fs::exists(apd() / "tavo.exe"));  // the copies were made
    char dir[80];
    // The installer has to return to the directory it was started from, also when it is aborted.
    ASSERT_TRUE(dos::current_directory(dir, sizeof dir));
    EXPECT_STREQ(dir, "A:\\");
  });
}

// The rows fix the matching rule: a line counts if it begins with DEVICE=HOLMDRV.FSO in exactly
// this case, whatever follows. An indented or lower-case line does not count, so the module is
// added again. A last line without an end gets one first, and text from Ctrl-Z on is dropped.
TEST_F(InstallationTest, Fs5IniCases) {
  struct Case {
    const char* name;
    std::string ini;
    std::string expected;
  };
  // Exactly one piece long, so the text after it is read as the start of a new line. In the "long
  // line" row the module therefore counts as listed, although it stands in the middle of a line of
  // the file.
  const std::string piece(126, 'x');
  // The Ctrl-Z literal is split in two because a hex escape takes in all hex digits that follow:
  // joined up, the D and E of DEVICE would become part of it.
  const Case cases[] = {
      {"line present", "[FS5]\r\nDEVICE=HOLMDRV.FSO\r\nSOUND=ON\r\n",
       "[FS5]\r\nDEVICE=HOLMDRV.FSO\r\nSOUND=ON\r\n"},
      {"line present with more after it", "DEVICE=HOLMDRV.FSO,FAST\r\n", "DEVICE=HOLMDRV.FSO,FAST\r\n"},
      {"line missing", "[FS5]\r\nSOUND=ON\r\n", "[FS5]\r\nSOUND=ON\r\nDEVICE=HOLMDRV.FSO\r\n"},
      {"last line without line end", "[FS5]\r\nSOUND=ON", "[FS5]\r\nSOUND=ON\r\nDEVICE=HOLMDRV.FSO\r\n"},
      {"nearly the line", "DEVICE=HOLMDRV.FSX\r\n", "DEVICE=HOLMDRV.FSX\r\nDEVICE=HOLMDRV.FSO\r\n"},
      {"lower-case line", "[FS5]\r\ndevice=holmdrv.fso\r\n",
       "[FS5]\r\ndevice=holmdrv.fso\r\nDEVICE=HOLMDRV.FSO\r\n"},
      {"indented line", " DEVICE=HOLMDRV.FSO\r\n", " DEVICE=HOLMDRV.FSO\r\nDEVICE=HOLMDRV.FSO\r\n"},
      {"empty file", "", "DEVICE=HOLMDRV.FSO\r\n"},
      {"Ctrl-Z ends the file",
       "[FS5]\r\n\x1A"
       "DEVICE=HOLMDRV.FSO\r\n",
       "[FS5]\r\nDEVICE=HOLMDRV.FSO\r\n"},
      // A long line is read in pieces of 126 characters, each a line.
      {"long line", piece + "DEVICE=HOLMDRV.FSO\r\n", piece + "DEVICE=HOLMDRV.FSO\r\n"},
  };
  int disks = put_product_disks();
  put_follow_on_program();
  testing_support::for_each_case(cases, [&](const Case& c) {
    // A fresh configuration is needed for each row: the last one expects no FS5.USA, although the
    // row before it leaves one behind.
    put_config(c.ini);
    InstallRun r = install(disks);
    expect_complete(r);
    EXPECT_EQ(ini_text(), c.expected);
    // With the module listed already nothing is moved or written.
    if (c.expected == c.ini) {
      EXPECT_FALSE(fs::exists(dos_file(fs5(), "fs5.usa")));
    } else {
      EXPECT_EQ(usa_text(), c.ini);
    }
  });
}

TEST_F(InstallationTest, SecondRunKeepsTheFirstBackupAndDoesNotRewriteFs5Ini) {
  int disks = put_product_disks();
  put_follow_on_program();
  expect_complete(install(disks));
  std::string after_first = ini_text();
  EXPECT_EQ(after_first, kOldIni + "DEVICE=HOLMDRV.FSO\r\n");

  // FS5.USA still holds the configuration from before the product, and
  // FS5.INI, which lists the module, is neither moved nor created anew.
  std::vector<std::string> touched;
  InstallRun second = install(disks, [&](platform::ScriptedFrontend&) {
    // Used as an observer here: returning false lets the operation go ahead. Only operations that
    // change a file are noted, since the second run must still read FS5.INI to find the line.
    platform::set_fault_injector([&](platform::FileOp op, const std::string& path) {
      const bool changes = op == platform::FileOp::kCreate || op == platform::FileOp::kWrite ||
                           op == platform::FileOp::kRename || op == platform::FileOp::kRemove;
      if (changes && path.find("fs5.") != std::string::npos) touched.push_back(path);
      return false;
    });
  });
  expect_complete(second);
  EXPECT_EQ(usa_text(), kOldIni);
  EXPECT_EQ(ini_text(), after_first);
  EXPECT_EQ(touched, std::vector<std::string>{});
  // Still the one backup.
  int backups = 0;
  for (const auto& e : fs::directory_iterator(fs5())) {
    std::string name = e.path().filename().string();
    // The host may keep the name in either case. Lower-casing it also reveals two files that
    // differ only in case, which DOS would take for one.
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    backups += name == "fs5.usa" ? 1 : 0;
  }
  EXPECT_EQ(backups, 1);
  expect_installed_files();
}

TEST_F(InstallationTest, BackupIsKeptWhenThereIsNoFs5Ini) {
  // A run that stopped between the rename and the rewrite left the
  // configuration only in FS5.USA: it is not deleted, and FS5.INI is made
  // from it.
  int disks = put_product_disks();
  put_follow_on_program();
  // Leaves no FS5.INI and puts the old text into FS5.USA, the state described above.
  put_config(std::nullopt, kOldIni);
  InstallRun r = install(disks);
  expect_complete(r);
  EXPECT_EQ(read_text(fs5() / "FS5.USA"), kOldIni);
  EXPECT_EQ(ini_text(), kOldIni + "DEVICE=HOLMDRV.FSO\r\n");
}

// With neither FS5.INI nor FS5.USA there is nothing to update, and the run ends with an error.
// This is noticed only in the last step, so the product files are in place by then.
TEST_F(InstallationTest, NoConfigurationAtAll) {
  int disks = put_product_disks();
  put_follow_on_program();
  put_config(std::nullopt);
  InstallRun r = install(disks);
  EXPECT_EQ(r.output, "Error reading installation disk\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.exec.has_value());
  EXPECT_FALSE(fs::exists(fs5() / "fs5.ini"));
  expect_installed_files();
}

// put_follow_on_program is left out on purpose. The installation itself has succeeded, so the
// message says complete, while the status of 1 comes from the start that failed.
TEST_F(InstallationTest, FollowOnProgramMissing) {
  int disks = put_product_disks();
  InstallRun r = install(disks);
  EXPECT_EQ(r.output, "Installation Complete\n");
  EXPECT_EQ(r.status, 1);  // the failed start
  EXPECT_EQ(r.reason, platform::EndReason::kExit);
  EXPECT_FALSE(r.exec.has_value());
  for (int row = 0; row < 25; ++row) {
    // ASSERT stops at the first wrong row and names it, instead of reporting up to 25 of them.
    ASSERT_TRUE(attrs_are(bios::state(), row, 0, 80, 0x07)) << row;
    ASSERT_EQ(row_bytes(row, 0, 80), std::string(80, ' ')) << row;
  }
  EXPECT_EQ(bios::state().cursor[0].row, 0);
  EXPECT_EQ(bios::state().cursor[0].col, 0);
  // Back where the installer was started, not in the APD folder.
  EXPECT_EQ(dos::current_drive(), 1);
  char dir[80];
  ASSERT_TRUE(dos::current_directory(dir, sizeof dir));
  EXPECT_STREQ(dir, "A:\\");
  expect_installed_files();
}

// A hubprep.exe that is not started, for each reason: the screen and the
// message are the Part's, the exit status 1 (the failed start), and one
// line on standard error says why. A DOS program goes to DOSBox only when
// the hand-over can run.
TEST_F(InstallationTest, FollowOnProgramNotStartedSaysWhy) {
  // The length is given because the text contains zero bytes: without it the string would end
  // after three characters. The leading MZ is the mark of a DOS executable.
  const std::string dos_program("MZ\x90\x00\x03\x00", 6);
  const fs::path no_dosbox = box.root() / "bin";  // a PATH without dosbox
  fs::create_directories(no_dosbox);
  const fs::path broken = box.root() / "broken";  // a program whose interpreter is missing
  write_file(broken, "#!/nonexistent/interpreter\n");
  // The file must be executable, so that the failure comes from its missing interpreter and not
  // from a lack of permission.
  fs::permissions(broken, fs::perms::owner_all);
  struct Case {
    const char* name;
    std::optional<std::string> program;  // hubprep.exe's bytes, none when missing
    // A name mapped to nullopt is removed from the environment for the run; other names are set to
    // their value.
    std::map<std::string, std::optional<std::string>> environment;
    std::string error;
    int dos_error;
  };
  const std::map<std::string, std::optional<std::string>> no_display = {{"ORVALE_DOSBOX", std::nullopt},
                                                                        {"DISPLAY", std::nullopt},
                                                                        {"WAYLAND_DISPLAY", std::nullopt},
                                                                        {"SDL_VIDEODRIVER", std::nullopt}};
  // map::insert does not replace keys that are present, so the values in `more` win. With
  // ORVALE_DOSBOX=off the result keeps "off" and adds the three unset display variables.
  auto with = [&](std::map<std::string, std::optional<std::string>> more) {
    more.insert(no_display.begin(), no_display.end());
    return more;
  };
  // The rows also fix the order of the checks. A setting in ORVALE_DOSBOX is judged before the
  // display, since "off" and a wrong command are reported although no display is set. The "no
  // dosbox in PATH" row needs SDL_VIDEODRIVER, or the missing display would be reported first. The
  // last row is no DOS program, so DOSBox plays no part in it.
  const Case cases[] = {
      {"missing", std::nullopt, {}, "hubprep.exe was not started: it is not in C:\\APD", dos::kFileNotFound},
      {"DOSBox turned off", dos_program, with({{"ORVALE_DOSBOX", "off"}}),
       "hubprep.exe was not started: DOSBox is turned off (ORVALE_DOSBOX=off)", dos::kInvalidFormat},
      {"the setting names no command", dos_program, with({{"ORVALE_DOSBOX", "/nonexistent/dosbox"}}),
       "hubprep.exe was not started: DOSBox was not found (ORVALE_DOSBOX=/nonexistent/dosbox)",
       dos::kInvalidFormat},
      {"no display", dos_program, no_display,
       "hubprep.exe was not started: DOSBox has no display (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are "
       "unset; ORVALE_DOSBOX names a DOSBox to run without one)",
       dos::kInvalidFormat},
      {"no dosbox in PATH", dos_program, with({{"SDL_VIDEODRIVER", "dummy"}, {"PATH", no_dosbox.string()}}),
       "hubprep.exe was not started: DOSBox was not found (no dosbox in PATH; ORVALE_DOSBOX names its "
       "command)",
       dos::kInvalidFormat},
      {"DOSBox cannot be run", dos_program, with({{"ORVALE_DOSBOX", broken.string()}}),
       "hubprep.exe was not started: DOSBox (" + broken.string() +
           ") could not be run: No such file or directory",
       dos::kInvalidFormat},
      {"a host program that cannot be run",
       "#!/nonexistent/interpreter\n",
       {},
       "hubprep.exe was not started: it could not be run: No such file or directory",
       dos::kFileNotFound},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Clears away the hubprep.exe of the row before, which would otherwise still be there for a
    // row without a program.
    fs::remove_all(apd());
    int disks = put_product_disks();
    if (row.program) {
      write_file(apd() / "hubprep.exe", *row.program);
      fs::permissions(apd() / "hubprep.exe", fs::perms::owner_all);
    }
    std::map<std::string, std::optional<std::string>> saved;
    for (const auto& [name, value] : row.environment) {
      const char* now = std::getenv(name.c_str());
      // The value is copied before the variable is changed, because the pointer from getenv may
      // not outlive that. An unset variable is saved as nullopt, so it is unset again afterwards
      // and not left empty.
      saved[name] = now ? std::optional<std::string>(now) : std::nullopt;
      testing_support::set_environment(name, value);
    }
    InstallRun r = run(kAcceptDefaults + disk_keys(disks), {}, [](platform::ScriptedFrontend&) {
      // Puts the platform's own handler in place, so the start is really attempted and its reasons
      // for refusing appear in r.errors.
      platform::set_exec_handler(platform::default_exec);
    });
    for (const auto& [name, value] : saved) testing_support::set_environment(name, value);
    EXPECT_EQ(r.output, "Installation Complete\n");
    EXPECT_EQ(r.errors, row.error + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.reason, platform::EndReason::kExit);
    // The reason must also remain readable as the DOS error number after the run has ended.
    EXPECT_EQ(dos::error_number(), row.dos_error);
    EXPECT_EQ(r.final_screen.find_first_not_of(" \n"), std::string::npos) << r.final_screen;  // cleared
    expect_installed_files();
  }
}

TEST_F(InstallationTest, FollowOnProgramPathLength) {
  // The program path holds 80 bytes: an APD folder of 67 characters still
  // fits "\hubprep.exe", one of 68 does not and the program is not started.
  for (size_t length : {size_t{67}, size_t{68}}) {
    SCOPED_TRACE(length);
    // The length includes "C:\", so 67 means a folder name of 64 characters.
    std::string folder(length - 3, 'P');
    fs::remove_all(c() / folder);
    // The program is there for both lengths, so a missing file cannot be the reason when the
    // longer path does not start.
    write_file(c() / folder / "hubprep.exe", "#!/bin/sh\n");
    int disks = put_product_disks();
    InstallRun r = run("{Enter}C:\\" + folder + "{Enter}{Enter}" + disk_keys(disks));
    if (length == 67) {
      ASSERT_TRUE(r.exec.has_value());
      EXPECT_EQ(r.exec->dos_path, "C:\\" + folder + "\\hubprep.exe");
      EXPECT_EQ(r.reason, platform::EndReason::kExec);
    } else {
      EXPECT_FALSE(r.exec.has_value());
      EXPECT_EQ(r.output, "Installation Complete\n");
    }
    // The limit concerns the start alone: tavo.exe is copied into the folder at both lengths.
    EXPECT_EQ(read_text(c() / folder / "tavo.exe"), string_of(tavo_exe));
  }
}

TEST_F(InstallationTest, StartedInASubdirectory) {
  // C:\ and 18 characters: the longest start directory the disk path takes.
  fs::path folder = a() / "INSTALLATION_DISKS";
  fs::create_directories(folder);
  // The files that are copied singly move along with the disk set, so the installer must find both
  // kinds through its start directory.
  for (const char* name : {"holmdrv.fso", "holmdrv.cfg", "tresmap.exe", "tavo.exe"}) {
    fs::rename(a() / name, folder / name);
  }
  DiskSetLayout layout = lay_out(product_members(), 43, kAreaBytes);
  write_disks(folder, disk_files(layout));
  put_follow_on_program();
  // Has to be set before install, which starts the program from this folder.
  box.options().start_folder = folder.string();
  InstallRun r = install(static_cast<int>(layout.areas.size()));
  expect_complete(r);
  expect_installed_files();
}

TEST_F(InstallationTest, SourceFilesAndExistingTargets) {
  int disks = put_product_disks();
  put_follow_on_program();
  fs::remove(a() / "tresmap.exe");                    // skipped without a message
  write_file(apd() / "USA.LUP", "old index");         // replaced
  write_file(fs5() / "holmdrv.cfg", "old settings");  // replaced
  write_file(scenery() / "sd-west.spg", "old scenery");
  InstallRun r = install(disks);
  expect_complete(r);
  EXPECT_FALSE(fs::exists(fs5() / "tresmap.exe"));
  // The installer rightly left this file out, as just checked. The test now adds it by hand so
  // that expect_installed_files, which wants the full set, can check the rest.
  write_file(fs5() / "tresmap.exe", string_of(tresmap_exe));
  expect_installed_files();
}

TEST_F(InstallationTest, SceneryWithoutWestSpg) {
  std::vector<PlacedMember> members = product_members();
  // Member 0 unpacks under the name stored inside it, so changing that name is enough to leave the
  // set without a west.spg to rename.
  members[0].bytes = pack_member("other.spg", noise(100, 5));
  DiskSetLayout layout = lay_out(members, 43, kAreaBytes);
  write_disks(a(), disk_files(layout));
  put_follow_on_program();
  write_file(scenery() / "sd-west.spg", "old scenery");
  InstallRun r = install(static_cast<int>(layout.areas.size()));
  expect_complete(r);
  EXPECT_TRUE(fs::exists(scenery() / "other.spg"));
  EXPECT_FALSE(fs::exists(scenery() / "sd-west.spg"));  // the old one is deleted
  EXPECT_FALSE(fs::exists(scenery() / "west.spg"));
}

// ---- Failures ----

TEST_F(InstallationTest, CopyAndDirectoryFailures) {
  struct Case {
    const char* name;
    platform::FileOp op;
    std::string path;  // the DOS path that fails
    std::string apd;   // typed into the APD field, "" for the default
    std::string output;
  };
  // Two pairs need care. When C:\APD fails on the way to C:\APD\DATA, the message names the full
  // path that was asked for. For fs5.ini a failed write is reported as a copy error, but a failed
  // create as a disk reading error.
  const Case cases[] = {
      {"destination not created", platform::FileOp::kCreate, "C:\\FLTSIM5\\holmdrv.fso", "",
       "Error copying C:\\FLTSIM5\\holmdrv.fso\n"},
      {"short write", platform::FileOp::kWrite, "C:\\FLTSIM5\\tresmap.exe", "",
       "Error copying C:\\FLTSIM5\\tresmap.exe\n"},
      {"tavo.exe", platform::FileOp::kWrite, "C:\\APD\\tavo.exe", "", "Error copying C:\\APD\\tavo.exe\n"},
      {"APD directory", platform::FileOp::kMakeDirectory, "C:\\APD", "",
       "Error creating directory C:\\APD\n"},
      {"intermediate directory", platform::FileOp::kMakeDirectory, "C:\\APD", "C:\\APD\\DATA",
       "Error creating directory C:\\APD\\DATA\n"},
      {"scenery directory", platform::FileOp::kMakeDirectory, "C:\\FLTSIM5\\scenery", "",
       "Error creating directory C:\\FLTSIM5\\scenery\n"},
      {"new FS5.INI written short", platform::FileOp::kWrite, "C:\\FLTSIM5\\fs5.ini", "",
       "Error copying C:\\FLTSIM5\\fs5.ini\n"},
      {"FS5.INI not created", platform::FileOp::kCreate, "C:\\FLTSIM5\\fs5.ini", "",
       "Error reading installation disk\n"},
  };
  int disks = put_product_disks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The directories that fail must be new.
    fs::remove_all(scenery());
    fs::remove_all(apd());
    put_config(kOldIni);
    std::string apd_keys = c.apd.empty() ? "{Enter}" : c.apd + "{Enter}";
    // Enough keys for a full run are given in each row. Rows that fail before the disks leave some
    // unused, which is why script_done is not checked.
    InstallRun r =
        run("{Enter}" + apd_keys + "{Enter}" + disk_keys(disks), {}, [&](platform::ScriptedFrontend&) {
          platform::set_fault_injector(
              [&](platform::FileOp op, const std::string& path) { return op == c.op && path == c.path; });
        });
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.reason, platform::EndReason::kExit);
    EXPECT_FALSE(r.exec.has_value());
    // A failed update puts the configuration back under its own name.
    EXPECT_EQ(ini_text(), kOldIni);
    EXPECT_FALSE(fs::exists(dos_file(fs5(), "fs5.usa")));
  }
}

TEST_F(InstallationTest, FailedCreateOfAnUnpackedFile) {
  int disks = put_product_disks();
  put_follow_on_program();
  InstallRun r = install(disks, [](platform::ScriptedFrontend&) {
    platform::set_fault_injector([](platform::FileOp op, const std::string& path) {
      return op == platform::FileOp::kCreate && path.find("WEST.BGL") != std::string::npos;
    });
  });
  EXPECT_EQ(r.output, "Error unpacking scenery\n");
  EXPECT_EQ(r.status, 1);
  // Still under its own name: the change to sd-west.spg comes after the unpacking, which did not
  // finish.
  EXPECT_TRUE(fs::exists(scenery() / "west.spg"));  // member 0 came before
}

TEST_F(InstallationTest, StoredNamesThatLeaveTheFolderAreRefused) {
  put_follow_on_program();
  testing_support::for_each_case(testing_support::refused_names(),
                                 [&](const testing_support::RefusedName& name_case) {
                                   std::vector<PlacedMember> members = product_members();
                                   // The member has no contents, so its stored name is what
                                   // decides the outcome.
                                   members[0].bytes = empty_member(name_case.stored);
                                   DiskSetLayout layout = lay_out(members, 43, kAreaBytes);
                                   write_disks(a(), disk_files(layout));
                                   // Starts each case without a scenery folder, so whatever
                                   // is_empty finds below comes from this run.
                                   fs::remove_all(scenery());
                                   InstallRun r = run(kAcceptDefaults + disk_keys(3));
                                   EXPECT_EQ(r.output, "Error unpacking scenery\n");
                                   EXPECT_EQ(r.reason, platform::EndReason::kExit);
                                   EXPECT_FALSE(fs::exists(fs5() / "EVIL.TXT"));
                                   EXPECT_FALSE(fs::exists(c() / "EVIL.TXT"));
                                   EXPECT_FALSE(fs::exists(a() / "EVIL.TXT"));
                                   // A stored name can also be that of a DOS device. Writing to
                                   // the printer would leave nothing in a folder, so its output
                                   // file is checked separately.
                                   EXPECT_FALSE(fs::exists(box.printer_file()));
                                   // The folder is made before unpacking starts, so it must exist.
                                   // ASSERT is needed because fs::is_empty throws on a path that
                                   // is not there.
                                   ASSERT_TRUE(fs::exists(scenery()));
                                   EXPECT_TRUE(fs::is_empty(scenery()));
                                 });
}

// Damaged disk sets end with their message, never read outside a buffer and
// never wait for ever.
TEST_F(InstallationTest, DamagedDisks) {
  put_follow_on_program();
  testing_support::for_each_case(damaged_disk_sets(), [&](const DamagedDiskSet& row) {
    for (const auto& e : fs::directory_iterator(a())) {
      // Removes the disks of the row before. A damaged set may lack a disk, and one left over
      // would fill the gap. The rfind call at position 0 tests whether the name begins with
      // "west.".
      if (e.path().filename().string().rfind("west.", 0) == 0) fs::remove(e.path());
    }
    write_disks(a(), damaged_disk_files(row, kAreaBytes));
    // Twelve keys are a generous supply, so that a run which asks again is not cut short for want
    // of input.
    InstallRun r = run(kAcceptDefaults + disk_keys(12));
    EXPECT_EQ(r.output, row.output);
    EXPECT_EQ(r.reason, platform::EndReason::kExit);
    // An empty list means the row does not check its prompts, not that none are expected.
    if (!row.prompts.empty()) {
      EXPECT_EQ(r.prompts, row.prompts);
    }
    EXPECT_FALSE(r.exec.has_value());
    EXPECT_EQ(ini_text(), kOldIni);
  });
}

TEST_F(InstallationTest, DiskNumbersStopAt99) {
  // Member 0 starts on disk 99, which holds only its first 10 bytes: the
  // next disk would be 100.
  DiskSetLayout layout = lay_out(product_members(), 43, kAreaBytes);
  // Only member 0's entry is changed. The table itself is read from disk 1, so that disk is still
  // asked for first.
  layout.table[0] = entry(99, 0);
  std::vector<std::string> files = disk_files(layout);
  write_disks(a(), files);
  // Four bytes give the data size, 10 with the lowest byte first, followed by those 10 bytes. The
  // explicit length of 4 keeps the zero bytes in the string.
  write_file(a() / "west.99", std::string("\x0A\x00\x00\x00", 4) + string_of(layout.areas[0]).substr(0, 10));
  InstallRun r = run(kAcceptDefaults + disk_keys(3));
  EXPECT_EQ(r.output, "Error reading installation disk\n");
  EXPECT_EQ(r.prompts, (std::vector<int>{1, 99}));
  EXPECT_EQ(r.reason, platform::EndReason::kExit);
}

TEST_F(InstallationTest, MemoryForTheMemberTable) {
  int disks = put_product_disks();
  // Four bytes for each of the 43 members make 172. The fault picks the table by this exact size,
  // so it has to follow any change to the entry size or the number of members.
  set_allocation_fault([](size_t bytes) { return bytes == 4 * 43; });
  InstallRun r = install(disks);
  EXPECT_EQ(r.output, "Error reading installation disk\n");
  // The table is needed once disk 1 is in, so the failure comes after the first prompt and before
  // a second one.
  EXPECT_EQ(r.prompts, std::vector<int>{1});
}

}  // namespace
}  // namespace installer_test
