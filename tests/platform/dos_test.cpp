/*
 * Runs the DOS file services on host folders that stand for drives, and checks the DOS result as
 * well as the host files behind it. The fixture boots a machine before each test, with a disk file
 * on A: and a small FltSim5 tree on C:. Tests that need another start folder or printer change the
 * options first and then boot again. A failure shows in two places, the call's return value and
 * the error number, and a later success does not clear that number.
 */
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/machine.h"
#include "platform/host.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/host.h"

namespace {

using namespace dos_testing;

TEST_F(DosTest, StartsOnTheDriveThatHoldsTheStartFolder) {
  // Drives are numbered from 1 for A:, so C: is 3 and D: is 4.
  EXPECT_EQ(dos::current_drive(), 1);
  EXPECT_EQ(cwd(), "A:\\");
  // A: is the start folder unless it is mapped elsewhere.
  Sandbox nested({{'A', "a"}, {'D', "d"}}, 'D');
  // The start folder is made before the boot that is to begin in it.
  fs::create_directories(nested.drive('D') / "Setup");
  nested.options().start_folder = (nested.drive('D') / "Setup").string();
  nested.boot("");
  EXPECT_EQ(dos::current_drive(), 4);
  EXPECT_EQ(cwd(), "D:\\Setup");
}

TEST_F(DosTest, ResolvesPathsWithoutRegardToCase) {
  struct Case {
    const char* dos_path;
    std::string expected;  // relative to the sandbox root, "" when unreachable
  } cases[] = {
      {"C:\\FLTSIM5\\FS5.EXE", "c/FltSim5/FS5.EXE"},
      {"c:\\fltsim5\\fs5.exe", "c/FltSim5/FS5.EXE"},
      {"C:/FltSim5/scenery/WEST.SPG", "c/FltSim5/Scenery/west.spg"},
      {"C:\\FLTSIM5\\..\\..\\..\\FLTSIM5\\FS5.EXE", "c/FltSim5/FS5.EXE"},  // never above the root
      {"C:\\FLTSIM5\\.\\NEW.TXT", "c/FltSim5/NEW.TXT"},                    // a new name keeps its case
      {"C:\\NOPE\\FS5.EXE", ""},                                           // a folder on the way is missing
      {"Q:\\FS5.EXE", ""},                                                 // a drive with no folder
      {"west.01", "a/west.01"},  // relative to the current directory
  };
  for (const Case& c : cases) {
    // An unreachable path stays an empty string. make_preferred turns the slashes into the host's
    // own separators, since the paths are compared as text.
    std::string expected =
        c.expected.empty() ? "" : (box.root() / fs::path(c.expected).make_preferred()).string();
    EXPECT_EQ(dos::host_path(c.dos_path), expected) << c.dos_path;
  }
}

TEST_F(DosTest, CurrentDirectoryPerDrive) {
  // Each drive keeps a directory of its own, and changing that of C: does not make C: the current
  // drive.
  ASSERT_EQ(dos::change_directory("C:\\fltsim5\\scenery"), 0);
  EXPECT_EQ(cwd(), "A:\\");  // another drive's directory changed
  ASSERT_EQ(dos::set_current_drive(3), 0);
  EXPECT_EQ(cwd(), "C:\\FltSim5\\Scenery");
  // A bare name is looked up in the current directory of the current drive, by now the scenery
  // folder.
  EXPECT_EQ(read_all("west.spg"), "spg");
  ASSERT_EQ(dos::change_directory(".."), 0);
  EXPECT_EQ(cwd(), "C:\\FltSim5");
  EXPECT_EQ(platform::current_host_folder(), (box.drive('C') / "FltSim5").string());
  EXPECT_EQ(dos::change_directory("\\nowhere"), -1);
  EXPECT_EQ(dos::error_number(), dos::kPathNotFound);
  // Drive 17 is Q:, which has no folder here. The failed call leaves C: the current drive.
  EXPECT_EQ(dos::set_current_drive(17), -1);
  EXPECT_EQ(dos::error_number(), dos::kInvalidDrive);
  EXPECT_EQ(dos::current_drive(), 3);
  // "C:\FltSim5" takes 10 characters and a terminator, so 6 bytes are too few and the call fails.
  char tiny[6];
  EXPECT_FALSE(dos::current_directory(tiny, sizeof tiny));
}

TEST_F(DosTest, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
  // The literal is split after \x1A because the escape would otherwise take in the a and f of
  // "after" as hex digits.
  write_file(box.drive('A') / "in.txt", std::string("one\r\ntwo\rthree\n\x1A"
                                                    "after",
                                                    20));
  // Reading as text turns the pair \r\n into \n, keeps a lone \r and ends before the Ctrl-Z;
  // reading as binary gives the bytes as they are.
  EXPECT_EQ(read_all("in.txt", "r"), "one\ntwo\rthree\n");
  EXPECT_EQ(read_all("in.txt", "rb"), std::string("one\r\ntwo\rthree\n\x1A"
                                                  "after",
                                                  20));

  dos::File* f = dos::open("out.txt", "w");
  ASSERT_NE(f, nullptr);
  dos::put_text("a\nb", f);
  dos::print(f, "%d\n", 42);
  ASSERT_EQ(dos::close(f), 0);
  // Text written with put_text and with print gets the same treatment: every \n goes to the file
  // as \r\n.
  EXPECT_EQ(read_file(box.drive('A') / "out.txt"), "a\r\nb42\r\n");

  f = dos::open("in.txt", "r");
  // Room for four characters and the terminator: "one\n" just fits once its \r is gone, and the
  // next call gets the first four characters of "two\rthree\n".
  char line[5];
  ASSERT_NE(dos::get_line(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "one\n");
  ASSERT_NE(dos::get_line(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "two\r");  // a line longer than the buffer comes in pieces
  dos::close(f);
}

TEST_F(DosTest, ErrorsAreDosErrorsAndStick) {
  EXPECT_EQ(dos::error_number(), 0);
  EXPECT_EQ(dos::open("missing.dat", "rb"), nullptr);
  EXPECT_EQ(dos::error_number(), dos::kFileNotFound);
  dos::File* disk = dos::open("west.01", "rb");
  EXPECT_NE(disk, nullptr);  // a success resets nothing
  dos::close(disk);
  EXPECT_EQ(dos::error_number(), dos::kFileNotFound);

  // Gives open the 0 or -1 of the other calls, so that one table can hold them all.
  auto opened = [](const char* path, const char* mode) { return dos::open(path, mode) ? 0 : -1; };
  struct Case {
    const char* what;
    std::function<int()> call;
    int error;
  } cases[] = {
      {"existing directory", [] { return dos::make_directory("C:\\FLTSIM5"); }, dos::kAccessDenied},
      {"missing parent", [] { return dos::make_directory("C:\\NO\\SUCH"); }, dos::kPathNotFound},
      {"open a directory", [&] { return opened("C:\\FLTSIM5", "rb"); }, dos::kAccessDenied},
      {"create in a missing folder", [&] { return opened("C:\\NOPE\\x.dat", "wb"); }, dos::kPathNotFound},
      {"remove a missing file", [] { return dos::remove("C:\\FLTSIM5\\gone.dat"); }, dos::kFileNotFound},
      {"remove a directory", [] { return dos::remove("C:\\FLTSIM5\\SCENERY"); }, dos::kAccessDenied},
      {"rename onto a file",
       [] { return dos::rename("C:\\FLTSIM5\\FS5.EXE", "C:\\FLTSIM5\\SCENERY\\WEST.SPG"); },
       dos::kAccessDenied},
      {"rename across drives", [] { return dos::rename("C:\\FLTSIM5\\FS5.EXE", "A:\\FS5.EXE"); },
       dos::kNotSameDevice},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(dos::error_number(), c.error) << c.what;
  }

  // The refused calls must have left the tree as it was: the rename below still needs west.spg
  // under its old name.
  EXPECT_EQ(dos::make_directory("C:\\APD"), 0);
  EXPECT_TRUE(fs::is_directory(box.drive('C') / "APD"));
  // Folders and the old name are found in any case, while the new name is stored as written.
  EXPECT_EQ(dos::rename("C:\\FLTSIM5\\scenery\\west.spg", "C:\\fltsim5\\scenery\\sd-west.spg"), 0);
  EXPECT_TRUE(fs::exists(box.drive('C') / "FltSim5" / "Scenery" / "sd-west.spg"));
  EXPECT_EQ(dos::remove("C:\\FLTSIM5\\SCENERY\\SD-WEST.SPG"), 0);
}

TEST_F(DosTest, FindFirstAndNextReportWhatTheMaskAllows) {
  write_file(box.drive('A') / "EAST.APD", "");
  write_file(box.drive('A') / "west.apd", "");
  write_file(box.drive('A') / ".NORTH.APD", "");      // hidden
  write_file(box.drive('A') / "longername.apd", "");  // does not fit 8.3
  fs::create_directories(box.drive('A') / "DIR.APD");
  auto found = [](const char* pattern, int mask) {
    std::vector<std::string> names;
    dos::FindData fd;
    // A search is one find_first and then find_next on the same data until a call returns
    // something other than 0.
    for (int r = dos::find_first(pattern, mask, &fd); r == 0; r = dos::find_next(&fd))
      names.push_back(fd.name);
    return names;
  };
  // With no attribute asked for, the hidden file and the folder are left out. So is
  // longername.apd, whose ten characters before the dot are more than the eight allowed.
  EXPECT_EQ(found("*.APD", 0), (std::vector<std::string>{"EAST.APD", "west.apd"}));
  // A search that simply runs out sets an error number too.
  EXPECT_EQ(dos::error_number(), dos::kNoMoreFiles);
  // The hidden file is reported without its leading dot. The expected order is that of the host
  // names by character code: the dot, then D, E and w. The name that is too long stays out under
  // this mask as well.
  EXPECT_EQ(found("*.APD", dos::kHidden | dos::kDirectory),
            (std::vector<std::string>{"NORTH.APD", "DIR.APD", "EAST.APD", "west.apd"}));
  EXPECT_EQ(found("C:\\FLTSIM5\\*.EXE", 0), (std::vector<std::string>{"FS5.EXE"}));
  EXPECT_TRUE(found("*.XYZ", 0).empty());
}

TEST_F(DosTest, PrinterGoesToTheSetting) {
  dos::File* prn = dos::open("prn", "w+");
  ASSERT_NE(prn, nullptr);
  dos::put_text("line\n\f", prn);
  ASSERT_EQ(dos::close(prn), 0);
  prn = dos::open("C:\\FLTSIM5\\PRN", "w");  // the device is in every folder
  dos::put_text("more", prn);
  dos::close(prn);
  // The second opening added to the first one's output instead of replacing it. The \n became
  // \r\n, and the form feed went through unchanged.
  EXPECT_EQ(read_file(box.printer_file()), "line\r\n\fmore");

  // A setting that begins with | names a command that gets the print as its input. The file it
  // writes is read right after close, so close must not return before the command is done.
  box.options().printer = "|" + testing_support::copy_input_command(box.root() / "piped.out");
  box.boot("");
  prn = dos::open("PRN", "w+");
  ASSERT_NE(prn, nullptr);
  dos::put_text("to a command\n", prn);
  ASSERT_EQ(dos::close(prn), 0);
  EXPECT_EQ(read_file(box.root() / "piped.out"), "to a command\r\n");

  box.options().printer = "";
  box.boot("");
  // The default printer file is made in the current directory of the current drive, so both are
  // set before printing.
  dos::change_directory("C:\\FLTSIM5");
  dos::set_current_drive(3);
  prn = dos::open("prn", "w+");
  dos::put_text("x", prn);
  dos::close(prn);
  EXPECT_EQ(read_file(box.drive('C') / "FltSim5" / platform::host::default_printer_file()), "x");
}

TEST_F(DosTest, FaultsFailTheCallsTheyName) {
  // The injector is asked with the operation and the path, here the name as it was given to open.
  // It fails writes alone, so the opening still succeeds.
  platform::set_fault_injector([](platform::FileOp op, const std::string& path) {
    return op == platform::FileOp::kWrite && path == "full.dat";
  });
  dos::File* f = dos::open("full.dat", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::put_char('x', f), EOF);
  // write returns the number of items written, here 0 of 3. close reports the failure as well, so
  // a caller that checks only close still learns of it.
  EXPECT_EQ(dos::write("abc", 1, 3, f), 0u);
  EXPECT_EQ(dos::close(f), EOF);
  EXPECT_EQ(dos::error_number(), dos::kWriteFault);
}

TEST_F(DosTest, AReplacementTakesTheNameOnlyWhenItIsWhole) {
  const fs::path folder = box.drive('C') / "FltSim5";
  write_file(folder / "FS5.INI", "old\r\n");
  auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
  };
  // The list of names taken here shows later that no temporary file stays behind.
  const std::set<std::string> before = names();

  // Closed instead of put in place: gone, and the file as it was.
  dos::File* given_up = dos::create_replacement("C:\\FLTSIM5\\fs5.ini", "w");
  ASSERT_NE(given_up, nullptr);
  EXPECT_EQ(dos::put_text("half\n", given_up), 0);
  // The temporary file lies in the same folder, named with a dot, the name as the caller spelled
  // it and .tmp.
  EXPECT_EQ(names().count(".fs5.ini.tmp"), 1u);
  EXPECT_EQ(dos::close(given_up), 0);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(read_file(folder / "FS5.INI"), "old\r\n");

  // Written whole: renamed over the file under the name it has.
  dos::File* whole = dos::create_replacement("C:\\FLTSIM5\\fs5.ini", "w");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(dos::put_text("new\n", whole), 0);
  ASSERT_EQ(dos::write_through(whole), 0);
  // Even when all is written through, the old contents stay under the name until put_in_place.
  EXPECT_EQ(read_file(folder / "FS5.INI"), "old\r\n");
  ASSERT_EQ(dos::put_in_place(whole), 0);
  // The same names as before: the temporary file is gone, and FS5.INI keeps its capitals although
  // the caller wrote fs5.ini.
  EXPECT_EQ(names(), before);
  EXPECT_EQ(read_file(folder / "FS5.INI"), "new\r\n");

  // Without a file there, the name as given; a leftover at the temporary
  // name goes, and until then blocks the name.
  write_file(folder / ".fs5.usa.tmp", "left by a killed run");
  EXPECT_EQ(dos::create_replacement("C:\\FLTSIM5\\fs5.usa", "wb"), nullptr);
  EXPECT_EQ(dos::remove_leftover_replacement("C:\\FLTSIM5\\fs5.usa"), 0);
  // Removing a leftover that is not there counts as success, so the call can be made without
  // looking first.
  EXPECT_EQ(dos::remove_leftover_replacement("C:\\FLTSIM5\\fs5.usa"), 0);
  dos::File* backup = dos::create_replacement("C:\\FLTSIM5\\fs5.usa", "wb");
  ASSERT_NE(backup, nullptr);
  EXPECT_EQ(dos::write_through(backup), 0);
  EXPECT_EQ(dos::put_in_place(backup), 0);
  EXPECT_EQ(read_file(folder / "fs5.usa"), "");
}

TEST_F(DosTest, AClaimOnADirectoryHoldsUntilTheProgramEnds) {
  EXPECT_EQ(dos::claim_directory("C:\\FLTSIM5"), 0);
  // The same folder in another spelling is still the same claim, and even the program that holds
  // it cannot take it twice.
  EXPECT_EQ(dos::claim_directory("C:\\fltsim5"), -1);
  EXPECT_EQ(dos::error_number(), dos::kLockViolation);
  EXPECT_EQ(dos::claim_directory("C:\\FLTSIM5\\SCENERY"), 0);  // another folder
  // A program that does nothing is run to its end, which gives up the claims; the folder can then
  // be claimed anew.
  platform::run_program([] { return 0; });
  EXPECT_EQ(dos::claim_directory("C:\\FLTSIM5"), 0);
  EXPECT_EQ(dos::claim_directory("C:\\NOWHERE"), -1);
  EXPECT_EQ(dos::error_number(), dos::kPathNotFound);
}

}  // namespace
