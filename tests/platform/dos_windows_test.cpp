// The DOS services where Windows differs: names Windows keeps for devices
// are no files; program start, where a Windows program is started in the
// current directory and the starting program ends with its exit status,
// and a DOS program (an MZ executable without a Windows header, a COM
// image) is not one the host runs; commands found on the PATH.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/host.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/host.h"

namespace {

using namespace dos_testing;

// The program a child run of this test program starts, and the folder it
// starts it in, passed through the environment.
constexpr char kChildProgram[] = "ORVALE_TEST_EXEC_PROGRAM";
constexpr char kChildFolder[] = "ORVALE_TEST_EXEC_FOLDER";

const std::vector<std::string> kArguments = {"hubprep.exe", "two words", "a \"quoted\" one", "trailing\\",
                                             ""};

TEST_F(DosTest, WindowsDeviceNamesAreNoFiles) {
  for (const char* name : {"COM5", "lpt4.txt", "C:\\FLTSIM5\\NUL", "aux.dat", "CON"}) {
    for (const char* mode : {"rb", "wb", "a"}) {
      EXPECT_EQ(dos::open(name, mode), nullptr) << name << " " << mode;
      EXPECT_EQ(dos::error_number(), dos::kAccessDenied) << name << " " << mode;
    }
  }
  write_file(box.drive('C') / "FltSim5" / "data.txt", "data");
  EXPECT_EQ(dos::rename("C:\\FLTSIM5\\DATA.TXT", "C:\\FLTSIM5\\COM1.TXT"), -1);
  EXPECT_EQ(dos::error_number(), dos::kAccessDenied);
  // Names that only look like them are files.
  for (const char* name : {"COM10", "LPT0.TXT", "CONFIG.SYS", "NULL.DAT"}) {
    dos::File* file = dos::open(name, "wb");
    EXPECT_NE(file, nullptr) << name;
    if (file) dos::close(file);
  }
  // PRN is still the printer.
  dos::File* printer = dos::open("PRN", "w");
  ASSERT_NE(printer, nullptr);
  dos::put_text("x", printer);
  EXPECT_EQ(dos::close(printer), 0);
}

TEST_F(DosTest, WindowsProgramsAreHostProgramsAndDosProgramsAreNot) {
  const fs::path apd = box.drive('C') / "APD";
  fs::create_directories(apd);
  fs::copy_file(STAND_IN, apd / "RUN.EXE");
  write_file(apd / "HUBPREP.EXE", std::string("MZ\x90\x00\x03\x00", 6) + std::string(64, '\0'));
  write_file(apd / "TOOL.COM", "\xB4\x4C\xCD\x21");

  std::vector<platform::ExecRequest> seen;
  platform::set_exec_handler([&](const platform::ExecRequest& r) {
    seen.push_back(r);
    return true;
  });
  const char* argv[] = {"x", nullptr};
  for (const char* path : {"C:\\APD\\RUN.EXE", "C:\\APD\\hubprep.exe", "C:\\apd\\tool.com"})
    platform::run_program([&] { return dos::exec(path, argv); });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].dos_program);
  EXPECT_TRUE(seen[1].dos_program);
  EXPECT_TRUE(seen[2].dos_program);
}

TEST_F(DosTest, WindowsProgramRunsInTheCurrentDirectoryAndItsStatusEndsTheRun) {
  const fs::path folder = box.drive('C') / "FltSim5";
  fs::copy_file(STAND_IN, folder / "hubprep.exe");

  // host::run_program ends the process it runs in: run it in a child run
  // of this test program.
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  SetEnvironmentVariableA(kChildProgram, (folder / "hubprep.exe").string().c_str());
  SetEnvironmentVariableA(kChildFolder, folder.string().c_str());
  std::string line = std::string("\"") + self + "\" --gtest_filter=ExecChild.*";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(
      CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  SetEnvironmentVariableA(kChildProgram, nullptr);
  SetEnvironmentVariableA(kChildFolder, nullptr);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(status, 7u);  // the stand-in's own

  std::istringstream ran(read_file(folder / "hubprep.ran"));
  std::string ran_in;
  std::getline(ran, ran_in);
  EXPECT_EQ(fs::canonical(ran_in), fs::canonical(folder));
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(ran, argument);) arguments.push_back(argument);
  EXPECT_EQ(arguments, kArguments);
}

// The child run: starts the program with awkward arguments; only returns
// (and fails) when it could not be started.
TEST(ExecChild, StartsTheProgram) {
  const char* program = std::getenv(kChildProgram);
  const char* folder = std::getenv(kChildFolder);
  if (!program || !folder) GTEST_SKIP() << "run by WindowsProgramRunsInTheCurrentDirectory...";
  platform::host::run_program(program, kArguments, folder, [] {});
  ADD_FAILURE() << "not started";
}

// A profile folder such as C:\Users\Jörg: the drive's folder and the start
// folder below it outside ASCII, the names UTF-8 as the programs see them.
TEST(WindowsHost, DriveFoldersOutsideAscii) {
  Sandbox box({{'A', "a"}, {'C', "c"}});
  const fs::path profile = box.root() / fs::path(u8"J\u00f6rg \u0416");
  fs::create_directories(profile / "Setup");
  auto utf8 = [](const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  };
  box.options().drives['C'] = utf8(profile);
  box.options().start_folder = utf8(profile / "Setup");
  box.boot("");
  EXPECT_EQ(dos::current_drive(), 3);
  EXPECT_EQ(cwd(), "C:\\Setup");
  dos::File* file = dos::open("new.txt", "w");
  ASSERT_NE(file, nullptr);
  dos::put_text("made", file);
  EXPECT_EQ(dos::close(file), 0);
  EXPECT_EQ(read_file(profile / "Setup" / "new.txt"), "made");
  EXPECT_EQ(platform::drive_folder(3), utf8(fs::weakly_canonical(profile)));
}

TEST(WindowsHost, FindsCommandsOnThePathWithOrWithoutExe) {
  Sandbox box({{'C', "c"}}, 'C');
  const fs::path bin = box.drive('C') / "bin";
  write_file(bin / "dosbox.exe", "MZ");
  write_file(bin / "tool.bat", "@echo off");
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  testing_support::set_environment("PATH", "C:\\nowhere;\"" + bin.string() + "\";" + old_path);
  EXPECT_EQ(fs::path(platform::host::find_command("dosbox")), bin / "dosbox.exe");
  EXPECT_EQ(fs::path(platform::host::find_command("DOSBOX.EXE")), bin / "DOSBOX.EXE");
  EXPECT_EQ(fs::path(platform::host::find_command("tool.bat")), bin / "tool.bat");
  EXPECT_EQ(platform::host::find_command("tool"), "") << "only .exe is added";
  EXPECT_EQ(platform::host::find_command("missing"), "");
  EXPECT_EQ(fs::path(platform::host::find_command((bin / "dosbox").string())), bin / "dosbox.exe");
  testing_support::set_environment("PATH", old_path);
}

TEST(WindowsHost, UserProfileIsDriveC) {
  const char* profile = std::getenv("USERPROFILE");
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(platform::host::default_drive_folder('C'), profile);
  EXPECT_EQ(platform::host::default_drive_folder('Z'), "") << "no root drive on Windows";
}

}  // namespace
