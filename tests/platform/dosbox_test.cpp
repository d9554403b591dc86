/*
 * Checks how a DOS program's start is handed to DOSBox, in stages that mirror the hand-over
 * itself. The first tests ask which DOSBox command the environment selects, the next turn a start
 * request into a session of drives, directory, program and arguments, and the next turn a session
 * into configuration text or a refusal. The last groups do the real start in a forked child, first
 * with a shell script in DOSBox's place and then with DOSBox if it is installed. Drives and the
 * current directory are set in the parent before the fork, so the child inherits them, while its
 * environment changes stay its own.
 */
#include "platform/dosbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::Sandbox;
using testing_support::write_file;

// A COM image (DOS loads a file without the MZ signature as one, whatever
// its name) that creates OUT.TXT in its current directory and writes into
// it "<drive>:\<directory>|<command tail>", then exits with status 0.
//   mov ah,3Ch / xor cx,cx / mov dx,name / int 21h / jc fail / mov bx,ax
//   mov ah,19h / int 21h / add al,'A' / mov di,buf / cld / stosb
//   mov ax,'\:' / stosw / mov si,di / mov ah,47h / xor dl,dl / int 21h
//   scan: cmp byte [di],0 / je found / inc di / jmp scan
//   found: mov al,'|' / stosb / mov si,81h / mov cl,[80h] / xor ch,ch / rep movsb
//   mov cx,di / sub cx,buf / mov dx,buf / mov ah,40h / int 21h / jc fail
//   mov ah,3Eh / int 21h / mov ax,4C00h / int 21h
//   fail: mov ax,4C01h / int 21h
//   name: db "OUT.TXT",0   buf: (after the image)
const unsigned char kReportProgram[] = {
    0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0x57, 0x01, 0xCD, 0x21, 0x72, 0x47, 0x89, 0xC3, 0xB4, 0x19, 0xCD,
    0x21, 0x04, 0x41, 0xBF, 0x5F, 0x01, 0xFC, 0xAA, 0xB8, 0x3A, 0x5C, 0xAB, 0x89, 0xFE, 0xB4, 0x47,
    0x30, 0xD2, 0xCD, 0x21, 0x80, 0x3D, 0x00, 0x74, 0x03, 0x47, 0xEB, 0xF8, 0xB0, 0x7C, 0xAA, 0xBE,
    0x81, 0x00, 0x8A, 0x0E, 0x80, 0x00, 0x30, 0xED, 0xF3, 0xA4, 0x89, 0xF9, 0x81, 0xE9, 0x5F, 0x01,
    0xBA, 0x5F, 0x01, 0xB4, 0x40, 0xCD, 0x21, 0x72, 0x09, 0xB4, 0x3E, 0xCD, 0x21, 0xB8, 0x00, 0x4C,
    0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21, 'O',  'U',  'T',  '.',  'T',  'X',  'T',  0x00,
};

// The length is passed explicitly because the image contains zero bytes, at which a string built
// from the pointer alone would end.
std::string report_program() {
  return std::string(reinterpret_cast<const char*>(kReportProgram), sizeof kReportProgram);
}

// Any one of these counts as a display in the command cases below, so all of them have to be unset
// before a test can stand for "no display".
const char* const kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
 public:
  // Puts back the value each variable had before its first change. A child that is replaced or
  // leaves through _exit skips this, which does no harm because its environment is a copy.
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  // A value of nullopt unsets the variable, which is different from setting it to an empty string.
  void set(const std::string& name, std::optional<std::string> value) {
    // Only the first change saves the old value. After clear_display() and then set("DISPLAY",
    // "x"), the destructor still restores what was there before both calls.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied because the pointer from getenv may no longer be valid once the
      // variable is changed.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  void clear_display() {
    for (const char* name : kDisplayVariables) set(name, std::nullopt);
  }

 private:
  // Old values by name; nullopt marks a variable that did not exist and must be unset again.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Gives the owner the execute permission as well, without which the file could not be started as a
// command.
void write_script(const fs::path& path, const std::string& text) {
  write_file(path, text);
  fs::permissions(path, fs::perms::owner_all);
}

// Quotes a path for /bin/sh.
std::string shell_quoted(const std::string& text) {
  // Inside single quotes the shell takes everything literally except the single quote itself. That
  // one is written by closing the quotes, adding an escaped quote and opening them again, so a'b
  // becomes 'a'\''b'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs body in a child process (a real start replaces the process) and
// returns its exit status; -1 when it was killed after the time limit or
// ended by a signal.
int run_in_child(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(30)) {
  // The child starts as a copy of this process, with the booted machine and its current
  // directories. That is why a test can prepare them before the call.
  pid_t child = ::fork();
  if (child == 0) {
    // The body is expected to replace the process or to exit by itself. Status 97 shows that it
    // returned instead, and _exit keeps the child from going on with the parent's tests.
    body();
    ::_exit(97);
  }
  // The steady clock is used so that a change of the system time can neither shorten nor extend
  // the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, waitpid returns 0 as long as the child is still running, so the loop can watch
  // the deadline too.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // The second waitpid above blocks until the killed child is collected, so no zombie process
      // is left behind.
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Exit statuses of a child that ran dos::exec and came back.
constexpr int kStartRefused = 10;  // -1 with the "invalid format" error
// Any other way of coming back: a different result, or -1 with a different error.
constexpr int kStartOddlyEnded = 11;

// In a child: starts C:\APD\HUBPREP.EXE the way the installer does, with
// the platform's own start (no test handler).
void exec_hubprep(std::vector<std::string> argv) {
  // Set explicitly, so that a handler left over in the inherited state cannot catch the start.
  platform::set_exec_handler(platform::default_exec);
  // Holds pointers into the strings of argv, which therefore must stay unchanged until the start.
  // The list ends with a null pointer, as dos::exec takes no count.
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  // When the start succeeds, the process is replaced and the line after this one is not reached;
  // the parent then sees the status of the started command.
  int result = platform::run_program([&] { return dos::exec("C:\\APD\\HUBPREP.EXE", args.data()); });
  ::_exit(result == -1 && dos::error_number() == dos::kInvalidFormat ? kStartRefused : kStartOddlyEnded);
}

// ---- Which DOSBox command ----

struct CommandCase {
  const char* name;
  // nullopt leaves the variable unset; the table also has an empty setting, which is expected to
  // act the same way.
  std::optional<std::string> setting;  // ORVALE_DOSBOX; "@" stands for the bin folder
  const char* display_variable;        // set to a value, or nullptr for no display
  // False leaves only an empty folder on the PATH, so a DOSBox installed on the machine cannot
  // affect the result.
  bool dosbox_in_path;
  std::string expected;  // "@/..." in the bin folder, "" for none
};

// The table shows the order of the rules. Without a setting, a display and a dosbox on the PATH
// are both needed; a setting that names a command works without a display; and a setting that
// cannot be run gives no command, even where the PATH would offer dosbox.
TEST(DosboxCommandTest, FollowsTheSettingThePathAndTheDisplay) {
  Sandbox box;
  const fs::path bin = box.root() / "bin";
  const fs::path other = box.root() / "other";
  write_script(bin / "dosbox", "#!/bin/sh\n");
  write_script(bin / "mybox", "#!/bin/sh\n");
  // Written without the execute permission, for the case of a file that exists but cannot be run.
  write_file(bin / "plain", "not runnable");
  fs::create_directories(other);

  const CommandCase cases[] = {
      {"unset, no display", std::nullopt, nullptr, true, ""},
      {"unset, X display", std::nullopt, "DISPLAY", true, "@/dosbox"},
      {"unset, Wayland", std::nullopt, "WAYLAND_DISPLAY", true, "@/dosbox"},
      {"unset, SDL driver", std::nullopt, "SDL_VIDEODRIVER", true, "@/dosbox"},
      {"empty, display", "", "DISPLAY", true, "@/dosbox"},
      {"unset, not installed", std::nullopt, "DISPLAY", false, ""},
      {"off", "off", "DISPLAY", true, ""},
      {"OFF", "OFF", "DISPLAY", true, ""},
      {"0", "0", "DISPLAY", true, ""},
      {"none", "none", "DISPLAY", true, ""},
      {"a path, no display", "@/mybox", nullptr, false, "@/mybox"},
      {"a name in PATH", "mybox", nullptr, true, "@/mybox"},
      {"a missing path", "/nonexistent", "DISPLAY", true, ""},
      {"a missing name", "nosuchbox", "DISPLAY", true, ""},
      {"not executable", "@/plain", "DISPLAY", true, ""},
      {"a folder", "@", "DISPLAY", true, ""},
  };
  // Replaces a leading "@" with the bin folder: "@/mybox" becomes the full path of mybox, and "@"
  // alone the folder itself. An empty text is returned unchanged, since reading its first
  // character yields a null character.
  auto with_bin = [&](const std::string& text) {
    return text[0] == '@' ? bin.string() + text.substr(1) : text;
  };
  for (const CommandCase& c : cases) {
    // A new guard for each case, so that no variable of one case reaches the next.
    EnvironmentGuard env;
    env.clear_display();
    if (c.display_variable) env.set(c.display_variable, "x");
    env.set("ORVALE_DOSBOX", c.setting ? std::optional<std::string>(with_bin(*c.setting)) : std::nullopt);
    // The empty folder comes first, so the search has to go on past an entry that does not hold
    // the command.
    env.set("PATH", c.dosbox_in_path ? other.string() + ":" + bin.string() : other.string());
    EXPECT_EQ(platform::dosbox_command(), c.expected.empty() ? "" : with_bin(c.expected)) << c.name;
  }
}

// ---- What DOSBox is told ----

class DosboxSessionTest : public ::testing::Test {
 protected:
  // The two program files are spelled in different letter case on the host, so the tests can tell
  // the host's spelling from the one used in the request.
  DosboxSessionTest() : box({{'A', "a"}, {'C', "c"}, {'D', "d"}}, 'A') {
    write_file(box.drive('C') / "APD" / "hubprep.exe", report_program());
    write_file(box.drive('D') / "Tools" / "SETUP.COM", report_program());
    box.boot("");
  }

  // The request dos::exec builds for a path.
  platform::ExecRequest request_for(const char* path, std::vector<const char*> argv) {
    // The handler keeps a copy of the request and returns false, so nothing is started and
    // dos::exec comes back to the test.
    std::optional<platform::ExecRequest> seen;
    platform::set_exec_handler([&](const platform::ExecRequest& r) {
      seen = r;
      return false;
    });
    argv.push_back(nullptr);
    dos::exec(path, argv.data());
    // The handler refers to a local variable and must be removed before this function returns.
    platform::set_exec_handler(nullptr);
    EXPECT_TRUE(seen.has_value()) << path;
    return seen.value_or(platform::ExecRequest{});
  }

  Sandbox box;
};

TEST_F(DosboxSessionTest, TakesTheDrivesTheCurrentDirectoryAndTheTail) {
  ASSERT_EQ(dos::change_directory("C:\\apd"), 0);
  ASSERT_EQ(dos::set_current_drive(3), 0);
  platform::ExecRequest request = request_for("HUBPREP.EXE", {"hubprep.exe", "ONE", "two"});
  EXPECT_TRUE(request.dos_program);

  std::optional<platform::DosboxSession> session = platform::dosbox_session(request);
  ASSERT_TRUE(session.has_value());
  // Goes through all 26 letters, so that a folder entered for a drive the box does not have would
  // be noticed too.
  for (int i = 0; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    const std::string expected =
        (letter == 'A' || letter == 'C' || letter == 'D') ? box.drive(letter).string() : "";
    EXPECT_EQ(session->drives[i], expected) << letter;
  }
  EXPECT_EQ(session->current_directory, "C:\\APD");
  // The directory shows DOS spelling, but the program name keeps the host file's lower case
  // although the request said HUBPREP.EXE.
  EXPECT_EQ(session->program, "C:\\APD\\hubprep.exe");
  // The first element of argv, the program's own name, is not passed on as an argument.
  EXPECT_EQ(session->arguments, (std::vector<std::string>{"ONE", "two"}));
}

TEST_F(DosboxSessionTest, FindsTheProgramOnItsOwnDrive) {
  // The current drive is A:, the program on D:.
  platform::ExecRequest request = request_for("D:\\TOOLS\\setup.com", {"setup.com"});
  std::optional<platform::DosboxSession> session = platform::dosbox_session(request);
  ASSERT_TRUE(session.has_value());
  // Starting a program on D: does not move the current directory there.
  EXPECT_EQ(session->current_directory, "A:\\");
  EXPECT_EQ(session->program, "D:\\Tools\\SETUP.COM");
  EXPECT_TRUE(session->arguments.empty());
}

TEST_F(DosboxSessionTest, FindsNoProgramOutsideTheMountedDrives) {
  platform::ExecRequest request;
  // The request is filled in by hand, because dos::exec would need a DOS path and this folder is
  // below none of the drives.
  request.host_path = (box.root() / "elsewhere" / "X.EXE").string();
  request.argv = {"X.EXE"};
  EXPECT_FALSE(platform::dosbox_session(request).has_value());

  // Z: stays DOSBox's own, so a program only reachable through it is not.
  Sandbox on_z({{'A', "a"}, {'Z', "z"}}, 'Z');
  // Here the program file does exist, so the refusal is due to the drive letter and not to a
  // missing file.
  write_file(on_z.drive('Z') / "P.EXE", report_program());
  on_z.boot("");
  request.host_path = (on_z.drive('Z') / "P.EXE").string();
  EXPECT_FALSE(platform::dosbox_session(request).has_value());
}

// A session that dosbox_config accepts as it stands, so each test needs to change only what it is
// about. Drives are indexed from A: as 0, which makes C: 2 and Z: 25. The blank in C:'s folder
// shows that the quotes in the mount line are needed.
platform::DosboxSession base_session() {
  platform::DosboxSession s;
  s.drives[0] = "/srv/floppy";
  s.drives[2] = "/home/pilot/dos c";
  s.drives[25] = "/";
  s.current_directory = "C:\\APD";
  s.program = "C:\\APD\\HUBPREP.EXE";
  return s;
}

TEST(DosboxConfigTest, MountsEntersRunsAndExits) {
  platform::DosboxSession s = base_session();
  s.arguments = {"ONE", "two"};
  EXPECT_EQ(platform::dosbox_config(s).value_or("<none>"),
            "# One DOS program's start: mount the drives, run it, close.\n"
            "[autoexec]\n"
            "@echo off\n"
            "mount A \"/srv/floppy\"\n"
            "mount C \"/home/pilot/dos c\"\n"
            "C:\n"
            "cd \\APD\n"
            "C:\\APD\\HUBPREP.EXE ONE two\n"
            "exit\n");
}

TEST(DosboxConfigTest, RunsAProgramOnAnotherDriveFromTheRoot) {
  platform::DosboxSession s = base_session();
  s.current_directory = "A:\\";
  s.program = "C:\\TOOLS\\SETUP.COM";
  std::string config = platform::dosbox_config(s).value_or("<none>");
  // The drive change selects the current directory's drive, A:, while the program is named with
  // its full path on C:.
  EXPECT_NE(config.find("\nA:\ncd \\\nC:\\TOOLS\\SETUP.COM\nexit\n"), std::string::npos) << config;
}

TEST(DosboxConfigTest, DoublesPercentSignsThatTheBatchWouldExpand) {
  platform::DosboxSession s = base_session();
  s.drives[2] = "/home/pilot/100%";
  s.current_directory = "C:\\A%B";
  s.program = "C:\\A%B\\X%.EXE";
  s.arguments = {"50%", "%PATH%"};
  std::string config = platform::dosbox_config(s).value_or("<none>");
  // In a batch file a doubled percent sign stands for a single one. The doubling has to cover the
  // mount line, the directory, the program and the arguments, as each of them is a line of the
  // batch.
  EXPECT_NE(config.find("mount C \"/home/pilot/100%%\"\n"), std::string::npos) << config;
  EXPECT_NE(config.find("cd \\A%%B\n"), std::string::npos) << config;
  EXPECT_NE(config.find("C:\\A%%B\\X%%.EXE 50%% %%PATH%%\n"), std::string::npos) << config;
}

TEST(DosboxConfigTest, RefusesWhatDosboxCannotCarry) {
  struct Case {
    const char* name;
    std::function<void(platform::DosboxSession&)> change;
    bool accepted;
  };
  // One slash and 237 letters make 238 characters, the longest folder accepted; the case with one
  // more letter is refused.
  const std::string longest_folder = "/" + std::string(237, 'f');
  const Case cases[] = {
      {"the base session", [](platform::DosboxSession&) {}, true},
      {"a folder with a quote", [](platform::DosboxSession& s) { s.drives[0] = "/srv/a\"b"; }, false},
      {"a folder with a newline", [](platform::DosboxSession& s) { s.drives[0] = "/srv/a\nb"; }, false},
      {"a folder with a tab", [](platform::DosboxSession& s) { s.drives[0] = "/srv/a\tb"; }, false},
      {"the longest folder", [&](platform::DosboxSession& s) { s.drives[0] = longest_folder; }, true},
      {"a folder too long", [&](platform::DosboxSession& s) { s.drives[0] = longest_folder + "f"; }, false},
      {"Z: is not mounted", [](platform::DosboxSession& s) { s.drives[25] = "/a\"b"; }, true},
      {"current directory on Z:", [](platform::DosboxSession& s) { s.current_directory = "Z:\\"; }, false},
      {"current directory on no drive", [](platform::DosboxSession& s) { s.current_directory = "E:\\"; },
       false},
      {"current directory not 8.3",
       [](platform::DosboxSession& s) { s.current_directory = "C:\\Program Files"; }, false},
      {"current directory with a long name",
       [](platform::DosboxSession& s) { s.current_directory = "C:\\FLIGHTSIM5"; }, false},
      {"current directory with a long extension",
       [](platform::DosboxSession& s) { s.current_directory = "C:\\FS5.DATA"; }, false},
      {"current directory with two dots",
       [](platform::DosboxSession& s) { s.current_directory = "C:\\A.B.C"; }, false},
      {"program on no drive", [](platform::DosboxSession& s) { s.program = "E:\\X.EXE"; }, false},
      {"program on Z:", [](platform::DosboxSession& s) { s.program = "Z:\\X.EXE"; }, false},
      {"program without a drive", [](platform::DosboxSession& s) { s.program = "X.EXE"; }, false},
      {"program named by its drive only", [](platform::DosboxSession& s) { s.program = "C:\\"; }, false},
      {"program with a long name", [](platform::DosboxSession& s) { s.program = "C:\\APD\\HUBPREPARE.EXE"; },
       false},
      {"program with a blank", [](platform::DosboxSession& s) { s.program = "C:\\APD\\HUB PREP.EXE"; },
       false},
      {"program in lower case", [](platform::DosboxSession& s) { s.program = "C:\\apd\\hubprep.exe"; }, true},
      {"a .COM program", [](platform::DosboxSession& s) { s.program = "C:\\APD\\HUBPREP.COM"; }, true},
      {"a .BIN program", [](platform::DosboxSession& s) { s.program = "C:\\APD\\HUBPREP.BIN"; }, false},
      {"a program without extension", [](platform::DosboxSession& s) { s.program = "C:\\APD\\HUBPREP"; },
       false},
      {"an argument with a pipe", [](platform::DosboxSession& s) { s.arguments = {"a|b"}; }, false},
      {"an argument with <", [](platform::DosboxSession& s) { s.arguments = {"<in"}; }, false},
      {"an argument with >", [](platform::DosboxSession& s) { s.arguments = {">out"}; }, false},
      {"an argument with a quote", [](platform::DosboxSession& s) { s.arguments = {"\"x"}; }, false},
      {"an argument with a CR", [](platform::DosboxSession& s) { s.arguments = {"x\ry"}; }, false},
      {"a tail of 126 characters",
       [](platform::DosboxSession& s) {
         // Each argument is counted with the blank before it: 1 + 62 + 1 + 62 = 126, the longest
         // tail accepted.
         s.arguments = {std::string(62, 'a'), std::string(62, 'b')};
       },
       true},
      {"a tail of 127 characters",
       [](platform::DosboxSession& s) {
         // One letter more gives 1 + 62 + 1 + 63 = 127, which is refused.
         s.arguments = {std::string(62, 'a'), std::string(63, 'b')};
       },
       false},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh session, so a refusal comes from its own change alone.
    platform::DosboxSession s = base_session();
    c.change(s);
    EXPECT_EQ(platform::dosbox_config(s).has_value(), c.accepted) << c.name;
  }
}

// ---- The start, with a stand-in for DOSBox ----

// A box with C:\APD\HUBPREP.EXE, the current directory C:\APD, and a
// stand-in "dosbox" in bin/ that keeps its arguments and configuration.
class DosboxStartTest : public ::testing::Test {
 protected:
  // The drive folders are a parameter so that a derived fixture can use a folder name that cannot
  // be mounted.
  explicit DosboxStartTest(std::map<char, std::string> drives = {{'A', "a"}, {'C', "c"}}) : box(drives, 'A') {
    write_file(box.drive('C') / "APD" / "HUBPREP.EXE", report_program());
    // The script copies the configuration while it runs, because the path it receives refers to an
    // open descriptor and is of no use to the parent later. Its exit status 42 differs from the
    // statuses the child uses for itself, so it shows that the script ran to its end.
    write_script(bin() / "dosbox",
                 "#!/bin/sh\n"
                 "printf '%s\\n' \"$@\" > " +
                     shell_quoted(args_file().string()) +
                     "\n"
                     "cat \"$2\" > " +
                     shell_quoted(config_file().string()) +
                     "\n"
                     "exit 42\n");
    box.boot("");
    dos::change_directory("C:\\APD");
    dos::set_current_drive(3);
  }

  fs::path bin() const { return box.root() / "bin"; }
  fs::path args_file() const { return box.root() / "args.out"; }
  fs::path config_file() const { return box.root() / "config.out"; }

  // Runs exec_hubprep in a child under the given environment.
  int start(const std::map<std::string, std::optional<std::string>>& variables) {
    return run_in_child([&] {
      EnvironmentGuard env;
      env.clear_display();
      env.set("ORVALE_DOSBOX", std::nullopt);
      // The system folders follow the bin folder because the script itself needs cat.
      env.set("PATH", bin().string() + ":/usr/bin:/bin");
      // Applied last, so a case can override the defaults above, including the PATH.
      for (const auto& [name, value] : variables) env.set(name, value);
      exec_hubprep({"hubprep.exe"});
    });
  }

  Sandbox box;
};

TEST_F(DosboxStartTest, HandsTheProgramToDosbox) {
  EXPECT_EQ(start({{"SDL_VIDEODRIVER", "dummy"}}), 42);
  const std::string args = read_file(args_file());
  // The 14 characters are "-conf", a line break and "/dev/fd/"; the descriptor number after them
  // may vary and is not compared.
  EXPECT_EQ(args.substr(0, 14), "-conf\n/dev/fd/") << args;
  // The script prints one line for each argument, so two line breaks mean exactly two arguments.
  EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 2) << args;
  // With no arguments, the program line ends right after the name, without a trailing blank.
  EXPECT_EQ(read_file(config_file()),
            "# One DOS program's start: mount the drives, run it, close.\n"
            "[autoexec]\n"
            "@echo off\n"
            "mount A \"" +
                box.drive('A').string() +
                "\"\n"
                "mount C \"" +
                box.drive('C').string() +
                "\"\n"
                "C:\n"
                "cd \\APD\n"
                "C:\\APD\\HUBPREP.EXE\n"
                "exit\n");
}

TEST_F(DosboxStartTest, FailsAsBeforeWhenTheHandOverCannotRun) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> variables;
  };
  // Where the setting or a missing DOSBox is the subject, a display is given, so the refusal
  // cannot come from the lack of one. The last case leaves the script on the PATH and takes away
  // only the display.
  const Case cases[] = {
      {"hand-over off", {{"ORVALE_DOSBOX", "off"}, {"DISPLAY", ":0"}}},
      {"hand-over none", {{"ORVALE_DOSBOX", "none"}, {"SDL_VIDEODRIVER", "dummy"}}},
      {"DOSBox missing", {{"ORVALE_DOSBOX", "/nonexistent"}, {"DISPLAY", ":0"}}},
      {"DOSBox not installed", {{"PATH", "/nonexistent"}, {"DISPLAY", ":0"}}},
      {"no display", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start(c.variables), kStartRefused) << c.name;
    // No argument file means that the script was not even started.
    EXPECT_FALSE(fs::exists(args_file())) << c.name;
  }
}

class DosboxStartQuotedFolderTest : public DosboxStartTest {
 protected:
  // A double quote is valid in a host folder name, but it would end the quoted folder in the mount
  // line too early.
  DosboxStartQuotedFolderTest() : DosboxStartTest({{'A', "a"}, {'C', "c\"drive"}}) {}
};

TEST_F(DosboxStartQuotedFolderTest, FailsForAFolderDosboxCannotMount) {
  EXPECT_EQ(start({{"SDL_VIDEODRIVER", "dummy"}}), kStartRefused);
  EXPECT_FALSE(fs::exists(args_file()));
}

// ---- The start in DOSBox itself (ctest label "dosbox") ----

std::string installed_dosbox() {
  // Naming the command in the setting finds it on the PATH without a display, so a machine without
  // a screen still runs these tests. The result is computed before the guard restores the old
  // setting.
  EnvironmentGuard env;
  env.set("ORVALE_DOSBOX", "dosbox");
  return platform::dosbox_command();
}

struct RunCase {
  const char* name;
  bool named_by_setting;      // ORVALE_DOSBOX names the wrapper, else it is "dosbox" in PATH
  const char* current;        // the current directory when the program starts
  char output_drive;          // where OUT.TXT is expected: this drive's folder ...
  const char* output_folder;  // ... and this sub-folder
  std::vector<std::string> argv;
  std::string expected;
  size_t c_folder_length = 0;  // C:'s host folder padded to this length; 0 leaves it short
};

// Found by GoogleTest through the argument's type, so that a failure shows the case's name and not
// a dump of its bytes.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class DosboxRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(DosboxRunTest, TheProgramWritesIntoItsCurrentDirectory) {
  // Looked up before the wrapper is put on the PATH, so the wrapper starts the installed DOSBox
  // and not itself.
  const std::string dosbox = installed_dosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  const RunCase& c = GetParam();

  Sandbox box({{'A', "a"}, {'C', "c"}}, 'A');
  std::map<char, fs::path> folders{{'A', box.drive('A')}, {'C', box.drive('C')}};
  if (c.c_folder_length) {
    // The extra 1 is the slash between the two parts: with a root of 20 characters and a length of
    // 238, the folder name gets 217 letters.
    const size_t padding = c.c_folder_length - box.root().string().size() - 1;
    folders['C'] = box.root() / std::string(padding, 'c');
    ASSERT_EQ(folders['C'].string().size(), c.c_folder_length);
    // The option has to be changed before box.boot(), as the machine is started with these drives.
    box.options().drives['C'] = folders['C'].string();
  }
  write_file(folders['C'] / "APD" / "hubprep.exe", report_program());
  // DOSBox's own settings for the run: no sound, no MIDI; through a wrapper,
  // as a user would add settings of their own.
  const fs::path quiet = box.root() / "quiet.conf";
  write_file(quiet, "[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n");
  const fs::path wrapper = box.root() / "bin" / "dosbox";
  // The wrapper passes its own settings file first and then the arguments of the hand-over, so
  // DOSBox gets two -conf options. Because of exec, DOSBox takes over the wrapper's process and
  // its exit status is the one the test sees.
  write_script(wrapper, "#!/bin/sh\nexec " + shell_quoted(dosbox) + " -conf " + shell_quoted(quiet.string()) +
                            " \"$@\"\n");
  // An empty folder serves as HOME, which keeps the user's real settings out of the run and lets
  // the end of the test check that nothing was written there.
  const fs::path home = box.root() / "home";
  fs::create_directories(home);
  box.boot("");
  ASSERT_EQ(dos::change_directory(c.current), 0);
  // DOS counts drives from 1, so 'C' - 'A' + 1 gives 3.
  ASSERT_EQ(dos::set_current_drive(c.current[0] - 'A' + 1), 0);

  const int status = run_in_child([&] {
    EnvironmentGuard env;
    env.clear_display();
    env.set("SDL_VIDEODRIVER", "dummy");
    env.set("SDL_AUDIODRIVER", "dummy");
    env.set("HOME", home.string());
    // The wrapper's folder comes first, so that the cases without a setting find it before the
    // installed DOSBox.
    env.set("PATH", (box.root() / "bin").string() + ":" + std::getenv("PATH"));
    env.set("ORVALE_DOSBOX",
            c.named_by_setting ? std::optional<std::string>(wrapper.string()) : std::nullopt);
    // Keep DOSBox's messages out of the test's output.
    if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr)
      _exit(96);
    exec_hubprep(c.argv);
  });
  EXPECT_EQ(status, 0) << "DOSBox's exit status";
  // An empty sub-folder adds nothing to the path, so the file is then expected directly in the
  // drive's folder.
  const fs::path output = folders[c.output_drive] / c.output_folder / "OUT.TXT";
  ASSERT_TRUE(fs::exists(output)) << output;
  // The blank after the bar belongs to the command tail. The single percent sign in the
  // "arguments" case shows that the doubling in the batch was undone before the program saw it.
  EXPECT_EQ(read_file(output), c.expected);
  EXPECT_TRUE(fs::is_empty(home)) << "DOSBox wrote into HOME";
}

INSTANTIATE_TEST_SUITE_P(
    Dosbox, DosboxRunTest,
    ::testing::Values(RunCase{"installer", false, "C:\\APD", 'C', "APD", {"hubprep.exe"}, "C:\\APD|"},
                      RunCase{"arguments",
                              true,
                              "C:\\APD",
                              'C',
                              "APD",
                              {"hubprep.exe", "ONE", "two", "100%"},
                              "C:\\APD| ONE two 100%"},
                      RunCase{"another drive", true, "A:\\", 'A', "", {"hubprep.exe", "x"}, "A:\\| x"},
                      // The longest folder the hand-over mounts; DOSBox 0.74 aborts on longer ones.
                      RunCase{
                          "longest folder", false, "C:\\APD", 'C', "APD", {"hubprep.exe"}, "C:\\APD|", 238}),
    [](const ::testing::TestParamInfo<RunCase>& info) {
      // Test names may contain only letters, digits and underscores, so "another drive" becomes
      // "another_drive". The names must still differ after this replacement.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
