// Whole-program runs: the start, the destination dialog and the exits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "installer/install.h"
#include "platform/dos.h"
#include "tests/installer/install_fixture.h"
#include "tests/installer/screen_cells.h"
#include "tests/support/table.h"

using namespace installer;

namespace installer_test {
namespace {

namespace fs = std::filesystem;
using testing_support::write_file;

// Whether the screen is what finish leaves: blank, light grey on black, the
// cursor at the top left.
::testing::AssertionResult finished_screen() {
  const bios::VideoState& v = bios::state();
  for (int r = 0; r < bios::kRows; ++r) {
    for (int c = 0; c < bios::kColumns; ++c) {
      if (cell_char(v, r, c) != ' ' || cell_attr(v, r, c) != 0x07) {
        return ::testing::AssertionFailure() << "cell " << r << "," << c << screen_dump(v);
      }
    }
  }
  if (v.cursor[0].row != 0 || v.cursor[0].col != 0) {
    return ::testing::AssertionFailure() << "cursor " << int{v.cursor[0].row} << "," << int{v.cursor[0].col};
  }
  return ::testing::AssertionSuccess();
}

// The dialog item that has the focus on a screen: 1 FS5 field, 2 APD field,
// 3 Accept, 4 Quit; 0 when none is highlighted, -1 when more than one is.
int focused_item(const bios::VideoState& v) {
  // One cell stands for each item: the first cell of the two fields at column 45 and the first
  // letter of Accept and Quit at column 25. 0x1F is the highlight, as DialogLayout checks for the
  // field being edited.
  const bool lit[] = {cell_attr(v, 11, 45) == 0x1F, cell_attr(v, 13, 45) == 0x1F,
                      cell_attr(v, 15, 25) == 0x1F, cell_attr(v, 17, 25) == 0x1F};
  int item = 0;
  for (int i = 0; i < 4; ++i) {
    if (!lit[i]) continue;
    if (item != 0) return -1;
    item = i + 1;
  }
  return item;
}

// Records a copy of the screen at each key wait, so that a test can look at steps in the middle of
// a run. The end of the script also shows up as a wait, so a dialog that reads n keys and then
// runs out leaves n + 1 screens.
class InstallStartTest : public InstallTest {
 protected:
  // The screens at each wait for a key.
  std::vector<std::unique_ptr<bios::VideoState>> screens;
  // The hook stays in place for later runs and keeps appending, so tests with several runs clear
  // screens in between.
  void keep_screens() {
    at_key_wait = [this](const bios::VideoState& v) {
      screens.push_back(std::make_unique<bios::VideoState>(v));
    };
  }
  // Needs at least one recorded screen; back() on an empty vector is undefined.
  const bios::VideoState& last_screen() const { return *screens.back(); }
};

TEST_F(InstallStartTest, VersionWordPrintsTheBannerAndTouchesNothing) {
  // The word counts in any mix of cases, and a further argument after it makes no difference.
  const std::vector<std::vector<std::string>> arguments = {{"ver"}, {"VER"}, {"Ver"}, {"vEr"}, {"ver", "x"}};
  for (const auto& args : arguments) {
    SCOPED_TRACE(args.size() == 1 ? args[0] : args[0] + " " + args[1]);
    std::unique_ptr<bios::VideoState> before;
    InstallRun r = run("{Enter}", args, [&](platform::ScriptedFrontend&) {
      // Fills the text buffer with a pattern after the boot, so that even a screen clear by the
      // program would show in the comparison below.
      std::memset(bios::text_buffer(), 0x5A, bios::kBufferBytes);
      before = std::make_unique<bios::VideoState>(bios::state());
    });
    EXPECT_EQ(r.output, "Orvale Installation Program 1.0\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.reason, platform::EndReason::kExit);
    EXPECT_FALSE(r.script_done);  // no key was read
    EXPECT_EQ(std::memcmp(before->buffer, bios::state().buffer, bios::kBufferBytes), 0);
    EXPECT_EQ(bios::state().cursor[0].row, before->cursor[0].row);
    EXPECT_FALSE(fs::exists(apd()));
  }
}

TEST_F(InstallStartTest, OtherWordsStartTheInstallation) {
  // Both longer words that begin with "ver" and shorter beginnings of it must miss, so a prefix
  // comparison in either direction fails here.
  for (const char* word : {"version", "ve", "verx", "v"}) {
    SCOPED_TRACE(word);
    screens.clear();
    keep_screens();
    InstallRun r = run("", {word});
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.reason, platform::EndReason::kInputEnded);
    // With no keys in the script the program gets as far as its first wait, which yields exactly
    // one screen.
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(platform::row_text(last_screen(), 0, 4).find("ORVALE INSTALLATION"), std::string::npos);
  }
}

TEST_F(InstallStartTest, DialogLayout) {
  keep_screens();
  run("");
  ASSERT_EQ(screens.size(), 1u);
  const bios::VideoState& v = last_screen();
  SCOPED_TRACE(screen_dump(v));
  struct Text {
    int row, col;
    std::string text;
    uint8_t attr;
  };
  // Field texts are padded to the 16 cells of a field, so leftovers behind a short path would be
  // noticed. The attributes tell the field being edited (0x1F) from the idle one (0x71).
  const Text texts[] = {
      {4, 30, "ORVALE INSTALLATION", 0x3E},
      {19, 31, "Press F1 for help", 0x3E},
      {6, 17, "Install USA scenery/software", 0x31},
      {7, 17, "for use with FS5.", 0x31},
      {9, 17, "Set destination for installation", 0x31},
      {11, 20, "FS5 drive:\\path", 0x31},
      {11, 45, "C:\\FLTSIM5      ", 0x1F},  // the field being edited
      {13, 20, "APD drive:\\path", 0x31},
      {13, 45, "C:\\APD          ", 0x71},
      {15, 25, "Accept", 0x31},
      {17, 25, "Quit installation", 0x31},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(row_bytes(v, t.row, t.col, static_cast<int>(t.text.size())), t.text);
    EXPECT_TRUE(attrs_are(v, t.row, t.col, static_cast<int>(t.text.size()), t.attr));
  }
  // The title's 19 characters fill columns 30 to 48, and the line-drawing characters 181 and 198
  // close the frame on both sides of it. The two corners below put the dialog at rows 4 to 19 and
  // columns 15 to 64.
  EXPECT_EQ(cell_char(v, 4, 29), 181);
  EXPECT_EQ(cell_char(v, 4, 49), 198);
  EXPECT_EQ(cell_char(v, 4, 15), 213);
  EXPECT_EQ(cell_char(v, 19, 64), 190);
  EXPECT_EQ(cell_attr(v, 5, 16), 0x31);
  // The screen around the dialog is black.
  EXPECT_EQ(cell_attr(v, 3, 15), 0x00);
  // Column 14 is the last one left of the frame, as row 3 above is the last one over it.
  EXPECT_EQ(cell_attr(v, 10, 14), 0x00);
  EXPECT_EQ(cell_attr(v, 24, 79), 0x00);
  // The editor's cursor stands on the field's first character.
  EXPECT_EQ(v.cursor[0].row, 11);
  EXPECT_EQ(v.cursor[0].col, 45);
  EXPECT_EQ(v.mode, 3);
}

TEST_F(InstallStartTest, FocusMovesAroundTheItems) {
  struct Case {
    const char* keys;
    int focus;
  };
  // The four items form a ring: {Up} from item 1 reaches 4, and a further {Down} returns to 1.
  // {Enter} in a field moves on like {Down}. No case presses {Enter} on Accept or Quit, as that
  // would leave the dialog before the script runs out.
  const Case cases[] = {
      {"", 1},
      {"{Enter}", 2},
      {"{Down}", 2},
      {"{Enter}{Enter}", 3},
      {"{Enter}{Enter}{Down}", 4},
      {"{Up}", 4},
      {"{Up}{Down}", 1},
      {"{Up}{Up}", 3},
      {"{Enter}{Up}", 1},
      {"{Enter}{Enter}{Up}", 2},
      {"{Enter}{Enter}x{Esc}{F1}{Left}", 3},
      {"{Up}x{Esc}{F1}", 4},
      {"{Esc}", 1},
      {"{F1}", 1},
      {"{Enter}{Esc}{F1}", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    screens.clear();
    keep_screens();
    InstallRun r = run(c.keys);
    EXPECT_EQ(r.reason, platform::EndReason::kInputEnded);
    EXPECT_EQ(focused_item(last_screen()), c.focus) << screen_dump(last_screen());
    // F1 outside the refused state shows no help.
    EXPECT_EQ(platform::row_text(last_screen(), 0, 15).find("exit help"), std::string::npos);
  }
}

TEST_F(InstallStartTest, EscInAFieldDiscardsTheTyping) {
  keep_screens();
  run("xyz{Esc}");
  // Four keys and the end of the script make five waits. Screen 3 is the wait for {Esc}, when all
  // three letters are in the field; the first of them has replaced the old path.
  ASSERT_EQ(screens.size(), 5u);
  EXPECT_EQ(row_bytes(*screens[3], 11, 45, 16), "xyz             ");
  EXPECT_EQ(row_bytes(last_screen(), 11, 45, 16), "C:\\FLTSIM5      ");
  EXPECT_EQ(focused_item(last_screen()), 1);
}

TEST_F(InstallStartTest, AcceptedPathsGetTheirDrive) {
  // The folder must pass the fs5.exe test before the focus can leave the first field. The
  // lower-case name also shows that the lookup ignores case, since SetUp writes FS5.EXE.
  write_file(box.drive('D') / "FS5" / "fs5.exe", "MZ");
  keep_screens();
  // TOOLS has neither a drive nor a leading backslash and is expected as D:\TOOLS, on the drive of
  // the FS5 path just entered. In the second run, where no drive is typed, both paths come out on
  // C:.
  run("D:\\FS5{Enter}TOOLS{Enter}");
  EXPECT_EQ(row_bytes(last_screen(), 11, 45, 16), "D:\\FS5          ");
  EXPECT_EQ(row_bytes(last_screen(), 13, 45, 16), "D:\\TOOLS        ");
  EXPECT_EQ(focused_item(last_screen()), 3);

  screens.clear();
  run("\\FLTSIM5{Enter}\\TOOLS{Enter}");
  EXPECT_EQ(row_bytes(last_screen(), 11, 45, 16), "C:\\FLTSIM5      ");
  EXPECT_EQ(row_bytes(last_screen(), 13, 45, 16), "C:\\TOOLS        ");
}

TEST_F(InstallStartTest, LongPathRunsOnPastItsField) {
  keep_screens();
  run("{Enter}C:\\PRODUCTS\\ORVALE\\DATA{Enter}");
  // The path has 23 characters, so from column 45 it reaches column 67, beyond the 16 cells of the
  // field and the frame at column 64. The two blanks after it show where it stops.
  EXPECT_EQ(row_bytes(last_screen(), 13, 45, 25), "C:\\PRODUCTS\\ORVALE\\DATA  ");
  EXPECT_TRUE(attrs_are(last_screen(), 13, 45, 23, 0x71));
}

TEST_F(InstallStartTest, FolderWithoutFs5ExeIsRefused) {
  keep_screens();
  InstallRun r = run("NOSIM{Enter}");
  const bios::VideoState& v = last_screen();
  EXPECT_EQ(row_bytes(v, 9, 35, 22), "Invalid FS4 directory!") << screen_dump(v);
  EXPECT_TRUE(attrs_are(v, 9, 35, 22, 0x34));
  // The message starts at column 35 and covers the tail of the line that begins at column 17,
  // which leaves 35 - 17 = 18 characters of it.
  EXPECT_EQ(row_bytes(v, 9, 17, 18), "Set destination fo");
  EXPECT_EQ(focused_item(v), 1);
  EXPECT_EQ(row_bytes(v, 11, 45, 16), "C:\\NOSIM        ");

  // Only a passing test lets the focus leave the field; the message stays.
  screens.clear();
  // {Enter}, {Down} and {Up} each try to leave the field and fail until \FLTSIM5 has replaced the
  // text.
  run("NOSIM{Enter}{Down}{Up}{Left}{Enter}\\FLTSIM5{Enter}");
  // Writing i + 1 < size() avoids the wrap of size() - 1 when no screen was recorded.
  for (size_t i = 0; i + 1 < screens.size(); ++i) EXPECT_EQ(focused_item(*screens[i]), 1) << i;
  EXPECT_EQ(focused_item(last_screen()), 2);
  EXPECT_EQ(row_bytes(last_screen(), 9, 35, 22), "Invalid FS4 directory!");
  EXPECT_EQ(r.output, "");
}

TEST_F(InstallStartTest, OnlyKeysThatKeepTheTextTestTheFolder) {
  // fs5.exe goes away once the dialog is up: Esc and F1 do not look again,
  // Enter does.
  struct Case {
    const char* keys;
    bool refused;
  };
  for (const Case& c : {Case{"{F1}{Esc}", false}, Case{"{F1}{Esc}{Enter}", true}}) {
    SCOPED_TRACE(c.keys);
    // The hook of the previous case deleted the file, so it has to be there again for the start of
    // this run.
    write_file(fs5() / "FS5.EXE", "MZ fs5");
    screens.clear();
    // Deletes the file at the first wait, when the dialog is already drawn. At later waits it is
    // gone, and fs::remove then just returns false.
    at_key_wait = [this](const bios::VideoState& v) {
      screens.push_back(std::make_unique<bios::VideoState>(v));
      fs::remove(fs5() / "FS5.EXE");
    };
    run(c.keys);
    bool shown = row_bytes(last_screen(), 9, 35, 22) == "Invalid FS4 directory!";
    EXPECT_EQ(shown, c.refused);
    EXPECT_EQ(focused_item(last_screen()), 1);
    // Not refused, so F1 showed no help.
    for (const auto& screen : screens) {
      EXPECT_EQ(platform::row_text(*screen, 0, 15).find("exit help"), std::string::npos);
    }
  }
}

TEST_F(InstallStartTest, HelpBoxWhileRefused) {
  keep_screens();
  run("NOSIM{Enter}{F1}x");
  ASSERT_GE(screens.size(), 2u);
  // The x closes the help box and the script then ends at one more wait, so the help box is on the
  // last screen but one.
  const bios::VideoState& help = *screens[screens.size() - 2];
  SCOPED_TRACE(screen_dump(help));
  EXPECT_EQ(row_bytes(help, 11, 17, 44), "The directory specified does not contain the");
  EXPECT_EQ(row_bytes(help, 12, 17, 44), "specified simulator.  Check the spelling and");
  EXPECT_EQ(row_bytes(help, 13, 17, 15), "directory path.");
  EXPECT_TRUE(attrs_are(help, 11, 17, 44, 0x31));
  EXPECT_EQ(row_bytes(help, 15, 26, 26), "Press any key to exit help");
  EXPECT_TRUE(attrs_are(help, 15, 26, 26, 0x3E));
  EXPECT_EQ(cell_char(help, 15, 25), 181);
  EXPECT_EQ(cell_char(help, 15, 52), 198);
  EXPECT_EQ(cell_char(help, 9, 12), 213);
  // 0xCD is the double horizontal line of the PC character set, here where a title would otherwise
  // interrupt the frame.
  EXPECT_EQ(row_bytes(help, 9, 13, 3), "\xCD\xCD\xCD");  // no title
  // The dialog's area around the help box is black.
  EXPECT_EQ(cell_attr(help, 4, 15), 0x00);
  EXPECT_EQ(cell_char(help, 6, 17), ' ');
  EXPECT_EQ(cell_attr(help, 19, 64), 0x00);
  // The screen has rows 0 to 24, so a cursor on row 25 is out of sight.
  EXPECT_EQ(help.cursor[0].row, 25);

  // After a key the dialog is drawn anew, without the message, on the FS5
  // field, and the area of the help box outside it is black.
  const bios::VideoState& after = last_screen();
  EXPECT_EQ(row_bytes(after, 9, 17, 32), "Set destination for installation");
  EXPECT_EQ(focused_item(after), 1);
  // The x only dismissed the help box; it was not typed into the field.
  EXPECT_EQ(row_bytes(after, 11, 45, 16), "C:\\NOSIM        ");
  // Columns 12 and 67 belong to the help box but lie outside the dialog's columns 15 to 64, so
  // redrawing the dialog alone would not cover them.
  EXPECT_EQ(cell_attr(after, 9, 12), 0x00);
  EXPECT_EQ(cell_attr(after, 15, 67), 0x00);
}

TEST_F(InstallStartTest, HelpLeavesTheFolderRefused) {
  // The second {Enter} only closes the help. {Down} then tests NOSIM again, and {Esc} aborts
  // because the folder is still refused; in a field that is not refused it would just discard
  // typing and the program would keep waiting.
  InstallRun r = run("NOSIM{Enter}{F1}{Enter}{Down}{Esc}");
  EXPECT_EQ(r.output, "Installation Aborted\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.script_done);
}

TEST_F(InstallStartTest, QuitAndAbortInTheDialog) {
  struct Case {
    const char* name;
    bool fs5_exe;
    const char* keys;
    int status;
  };
  // The status depends on whether a call failed, not on how the user leaves: quitting gives 0
  // after a clean run but 1 after an earlier refusal, even though the path was corrected before
  // {Up}.
  const Case cases[] = {
      {"Quit", true, "{Up}{Enter}", 0},
      {"Quit after Accept", true, "{Enter}{Enter}{Down}{Enter}", 0},
      {"Esc while refused", true, "NOSIM{Enter}{Esc}", 1},
      // The first look for fs5.exe failed: the run has a failed call.
      {"Esc while refused at once", false, "{Enter}{Esc}", 1},
      {"Quit after a refusal", true, "NOSIM{Enter}\\FLTSIM5{Up}{Enter}", 1},
  };
  testing_support::for_each_case(cases, [&](const Case& c) {
    // All cases share one sandbox, so each puts the file into the state it needs.
    if (c.fs5_exe) {
      write_file(fs5() / "FS5.EXE", "MZ fs5");
    } else {
      fs::remove(fs5() / "FS5.EXE");
    }
    InstallRun r = run(c.keys);
    EXPECT_EQ(r.output, "Installation Aborted\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.reason, platform::EndReason::kExit);
    EXPECT_TRUE(r.script_done);
    EXPECT_TRUE(finished_screen());
    EXPECT_FALSE(fs::exists(apd()));
    EXPECT_EQ(dos::current_drive(), 1);
  });
}

TEST_F(InstallStartTest, MemoryForTheWorkBuffers) {
  for (size_t size : {size_t{4096}, size_t{1024}}) {
    SCOPED_TRACE(size);
    // Fails only requests of exactly this size, so each pass hits a different buffer. The setting
    // from the last pass remains until TearDown.
    set_allocation_fault([size](size_t bytes) { return bytes == size; });
    InstallRun r = run("{Enter}");
    EXPECT_EQ(r.output, "Memory allocation error\n");
    // The status stays 0 in spite of the message, and the unread {Enter} shows that the buffers
    // are requested before the first key.
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.script_done);
    EXPECT_TRUE(finished_screen());
  }
}

TEST_F(InstallStartTest, StartDirectoryTooLongForTheDiskPath) {
  // A:\ and 19 characters: 22 in all, one more than the disk path takes.
  fs::path folder = a() / "INSTALLATION_DISK_1";
  fs::create_directories(folder);
  // Set before run, which boots the machine with these options.
  box.options().start_folder = folder.string();
  InstallRun r = run(kAcceptDefaults + disk_keys(1));
  EXPECT_EQ(r.output, "Error reading installation disk\n");
  // At least one key is left over, so the program stopped without using the whole script.
  EXPECT_FALSE(r.script_done);
  EXPECT_TRUE(finished_screen());
  EXPECT_FALSE(fs::exists(apd()));
  char dir[80];
  ASSERT_TRUE(dos::current_directory(dir, sizeof dir));
  // The start folder is still the current one after the failure.
  EXPECT_STREQ(dir, "A:\\INSTALLATION_DISK_1");
}

TEST_F(InstallStartTest, StartDirectoryThatCannotBeRead) {
  // More than the 80 bytes the start directory is read into.
  fs::path folder = a() / std::string(30, 'X') / std::string(30, 'Y') / std::string(30, 'Z');
  fs::create_directories(folder);
  box.options().start_folder = folder.string();
  InstallRun r = run(kAcceptDefaults);
  EXPECT_EQ(r.output, "Error reading installation disk\n");
  EXPECT_EQ(r.reason, platform::EndReason::kExit);
  // The script holds just the three {Enter} keys of the dialog, and at least one of them is never
  // read.
  EXPECT_FALSE(r.script_done);
  EXPECT_TRUE(finished_screen());
  EXPECT_FALSE(fs::exists(apd()));
}

}  // namespace
}  // namespace installer_test
