// The DOS services where only Unix can set the scene: names in one folder
// that differ only in letter case, a link at the default printer file, a
// printer command that stops reading, and program start, where a host program
// (a script) replaces the process and a DOS program is refused without the
// DOSBox hand-over.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/dos_fixture.h"

namespace {

using namespace dos_testing;

TEST_F(DosTest, ExactNameWinsThenFirstInByteOrder) {
  write_file(box.drive('C') / "data" / "b.txt", "lower");
  write_file(box.drive('C') / "data" / "B.TXT", "upper");
  write_file(box.drive('C') / "data" / "B.txt", "mixed");
  EXPECT_EQ(read_all("C:\\DATA\\b.txt"), "lower");
  EXPECT_EQ(read_all("C:\\DATA\\B.txt"), "mixed");
  EXPECT_EQ(read_all("C:\\DATA\\b.TXT"), "upper");  // "B.TXT" < "B.txt" < "b.txt"
}

TEST_F(DosTest, DefaultPrinterFileReplacesALinkAtItsName) {
  // A link named PRN.TXT in the current folder: the report goes into a new
  // file of that name, and what the link pointed at stays as it was.
  const fs::path outside = box.root() / "outside.txt";
  write_file(outside, "keep");
  const fs::path folder = box.drive('C') / "FltSim5";
  fs::create_directories(folder);
  fs::create_symlink(outside, folder / "PRN.TXT");
  box.options().printer = "";
  box.boot("");
  dos::set_current_drive(3);
  dos::change_directory("C:\\FLTSIM5");
  dos::File* prn = dos::open("prn", "w");
  ASSERT_NE(prn, nullptr);
  dos::put_text("report", prn);
  ASSERT_EQ(dos::close(prn), 0);
  EXPECT_EQ(read_file(outside), "keep");
  EXPECT_FALSE(fs::is_symlink(folder / "PRN.TXT"));
  EXPECT_EQ(read_file(folder / "PRN.TXT"), "report");
}

TEST_F(DosTest, APrinterCommandThatStopsReadingFailsTheWrites) {
  // The command closes its input before a byte is written: the writes fail
  // as on a printer that takes nothing, and the program lives on.
  const fs::path closed = box.root() / "closed";
  box.options().printer = "|exec 0<&-; touch '" + closed.string() + "'; sleep 0.1";
  box.boot("");
  dos::File* prn = dos::open("prn", "w+");
  ASSERT_NE(prn, nullptr);
  for (int i = 0; i < 1000 && !fs::exists(closed); ++i) usleep(5000);
  ASSERT_TRUE(fs::exists(closed));
  dos::put_text("report\f", prn);
  EXPECT_NE(dos::flush(prn), 0);
  EXPECT_EQ(dos::close(prn), EOF);
  EXPECT_EQ(dos::error_number(), dos::kWriteFault);
}

TEST_F(DosTest, ExecRunsHostProgramsAndRefusesDosPrograms) {
  const fs::path script = box.drive('C') / "FltSim5" / "run.sh";
  write_file(script, "#!/bin/sh\npwd > \"$0.out\"; echo \"$@\" >> \"$0.out\"\n");
  fs::permissions(script, fs::perms::owner_all);
  write_file(box.drive('C') / "FltSim5" / "hubprep.exe", "MZ\x90\x00");

  std::vector<platform::ExecRequest> seen;
  platform::set_exec_handler([&](const platform::ExecRequest& r) {
    seen.push_back(r);
    return !r.dos_program;
  });
  dos::change_directory("C:\\FLTSIM5");
  dos::set_current_drive(3);
  const char* argv[] = {"hubprep.exe", nullptr};
  EXPECT_EQ(platform::run_program([&] { return dos::exec("HUBPREP.EXE", argv); }), -1);
  EXPECT_EQ(dos::error_number(), dos::kInvalidFormat);
  EXPECT_EQ(platform::run_program([&] { return dos::exec("missing.exe", argv) + 10; }), 9);
  EXPECT_EQ(dos::error_number(), dos::kFileNotFound);
  EXPECT_EQ(platform::run_program([&] { return dos::exec("run.sh", argv); }), 0);
  EXPECT_EQ(platform::last_end().reason, platform::EndReason::kExec);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].dos_program);
  EXPECT_EQ(seen[1].host_folder, (box.drive('C') / "FltSim5").string());
  EXPECT_EQ(seen[1].argv, std::vector<std::string>{"hubprep.exe"});

  // The real start replaces the process: run it in a child.
  pid_t child = fork();
  if (child == 0) {
    platform::set_exec_handler(nullptr);
    platform::default_exec(seen[1]);
    _exit(99);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(script.string() + ".out"), (box.drive('C') / "FltSim5").string() + "\n\n");
}

}  // namespace
