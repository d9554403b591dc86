// The real tavo and install binaries in a real terminal (tmux): resizing
// while a dialog is open, terminals smaller than 80 x 25, SIGINT, SIGTERM
// and SIGHUP at a dialog and while unpacking, input that ends, and standard
// output sent to a file, no terminal, TERM=dumb and NO_COLOR, printer
// commands that stop reading or run on. The terminal is left usable every
// time (cooked mode with echo, the normal screen), and the exit status is
// the documented one: 130 for Ctrl-C, SIGINT and the end of input, 128 +
// the signal for SIGTERM, SIGHUP and the signals that end a process at
// once (SIGQUIT, SIGABRT, ...), 1 without a terminal that can show the
// screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "airport_data/airport_writer.h"
#include "archive/packed_file.h"
#include "tests/installer/install_fixture.h"
#include "tests/reference/tavo_run.h"
#include "tests/support/pty_child.h"
#include "tests/support/text.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using testing_support::contains;
using namespace std::chrono_literals;
using namespace installer_test;
using testing_support::TmuxSession;

#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed"

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> first_lines(const std::string& text, size_t count) {
  std::vector<std::string> lines = lines_of(text);
  lines.resize(count);
  return lines;
}

// The characters of a UTF-8 line.
size_t characters(const std::string& line) {
  size_t count = 0;
  for (unsigned char byte : line) count += (byte & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

enum class Program { kTavo, kInstall };

// Both programs in one sandbox: install starts in A: (the disks) with the
// FS5 folder on C:, tavo in D:, which holds the airport files.
class Terminal : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    airport_files::write_airport_files(d(),
                                       airport_files::build_airport_files(tavo_testing::sample_airports()));
  }
  fs::path d() const { return box.drive('D'); }

  // Starts a program; redirect is shell text after the command ("> file"),
  // prefix shell text before it ("NO_COLOR=1 ", "setsid -w ").
  void start(Program program, const std::string& redirect = "", int columns = 80, int rows = 25,
             const std::string& arguments = "", const std::string& prefix = "") {
    TmuxSession::Options options;
    const bool tavo = program == Program::kTavo;
    const std::string binary = tavo ? TAVO_BINARY : INSTALL_BINARY;
    // The pane lives on a moment after the end, so that the screen the
    // program left can still be read.
    options.command =
        prefix + "'" + binary + "' " + arguments + redirect + "; status=$?; sleep 1; exit $status";
    options.working_directory = (tavo ? d() : a()).string();
    options.environment = {{"DOSDRIVE_A", a().string()},
                           {"DOSDRIVE_C", c().string()},
                           {"DOSDRIVE_D", d().string()},
                           {"DOSPRN", (box.root() / "printed").string()}};
    options.columns = columns;
    options.rows = rows;
    session = std::make_unique<TmuxSession>(options);
    ASSERT_TRUE(session->started());
  }
  // The text each program shows in its dialog.
  static std::string dialog_text(Program program) {
    return program == Program::kTavo ? "Airport Lookup" : "ORVALE INSTALLATION";
  }
  void expect_screen(const std::string& text) {
    ASSERT_TRUE(session->wait_for_text(text)) << "waiting for \"" << text << "\" in\n" << session->capture();
  }
  void wait_for_pid() {
    ASSERT_TRUE(session->wait_until([&](const std::string&) { return session->command_pid() > 0; }));
  }
  // The program has ended with the status, and the terminal is as it was:
  // the normal screen, without the program's, in cooked mode with echo.
  void expect_left_clean(int status, const std::string& gone_text) {
    ASSERT_TRUE(session->wait_for_exit(20s)) << session->capture();
    EXPECT_EQ(session->exit_status(), status);
    EXPECT_EQ(session->pane_format("#{alternate_on}"), "0");
    EXPECT_FALSE(contains(session->capture(), gone_text)) << session->capture();
    const std::string settings = session->terminal_settings_after_exit();
    EXPECT_TRUE(contains(settings, " icanon")) << settings;
    EXPECT_TRUE(contains(settings, " echo ")) << settings;
    EXPECT_TRUE(contains(settings, "isig") && !contains(settings, "-isig")) << settings;
  }
  std::string output_file() const { return (box.root() / "out").string(); }

  // A disk set whose member 0 takes a while to unpack: a random stream of
  // 12 MB, which decodes to more than the 40 MB its header asks for.
  static constexpr uint32_t kBigSize = 40u << 20;
  void put_slow_disks() {
    packed_file::Header header;
    header.unpacked_size = kBigSize;
    header.packed_size = 12u << 20;
    header.name_length = 7;
    Bytes member(packed_file::kHeaderSize);
    packed_file::write_header(header, member.data());
    const Bytes name = bytes_of("BIG.DAT");
    const Bytes stream = noise(header.packed_size, 77);
    member.insert(member.end(), name.begin(), name.end());
    member.insert(member.end(), stream.begin(), stream.end());
    write_disks(a(), disk_files(lay_out({{0, member}}, 43, static_cast<uint32_t>(member.size()))));
  }

  std::unique_ptr<TmuxSession> session;
};

TEST_F(Terminal, ResizeWhileADialogIsOpenRedrawsTheWholeScreen) {
  SKIP_WITHOUT_TMUX();
  for (Program program : {Program::kTavo, Program::kInstall}) {
    SCOPED_TRACE(dialog_text(program));
    put_product_disks();
    start(program);
    expect_screen(dialog_text(program));
    std::this_thread::sleep_for(300ms);  // the screen has settled
    const std::string plain = session->capture();
    const std::string coloured = session->capture_with_escapes();
    ASSERT_EQ(lines_of(plain).size(), 25u);

    // Smaller than 80 x 25: the message takes the screen's place.
    session->resize(60, 20);
    expect_screen("Terminal too small: need 80 x 25, have 60 x 20");
    EXPECT_FALSE(contains(session->capture(), dialog_text(program)));

    // Larger: the whole screen comes back at the top left, colours and
    // all, with nothing of the message left and nothing beside it.
    session->resize(100, 30);
    ASSERT_TRUE(session->wait_until([&](const std::string& screen) {
      return first_lines(screen, 25) == first_lines(plain, 25);
    })) << session->capture();
    EXPECT_EQ(first_lines(session->capture_with_escapes(), 25), first_lines(coloured, 25));
    for (const std::string& line : lines_of(session->capture())) EXPECT_LE(characters(line), 80u) << line;
    EXPECT_FALSE(contains(session->capture(), "too small"));

    // The dialog still takes keys.
    if (program == Program::kTavo) {
      session->send_text("den");
      expect_screen("DENVER CENTENNIAL");
      session->send_keys({"Left", "Enter"});
      expect_left_clean(0, "Airport Lookup");
    } else {
      session->send_keys({"Up", "Enter"});  // Quit installation
      expect_left_clean(0, "ORVALE INSTALLATION");
      EXPECT_TRUE(contains(session->capture(), "Installation Aborted"));
    }
  }
}

TEST_F(Terminal, TooSmallAtTheStartUntilItGrows) {
  SKIP_WITHOUT_TMUX();
  for (Program program : {Program::kTavo, Program::kInstall}) {
    SCOPED_TRACE(dialog_text(program));
    start(program, "", 70, 20);
    expect_screen("Terminal too small: need 80 x 25, have 70 x 20");
    session->resize(80, 24);
    expect_screen("have 80 x 24");
    session->resize(80, 25);
    expect_screen(dialog_text(program));
    EXPECT_FALSE(contains(session->capture(), "too small"));
    wait_for_pid();
    session->send_signal(SIGTERM);
    expect_left_clean(128 + SIGTERM, dialog_text(program));
  }
}

TEST_F(Terminal, SignalsAtADialogAndWhileUnpacking) {
  SKIP_WITHOUT_TMUX();
  enum class Stage { kDialog, kDiskPrompt, kUnpacking };
  struct Case {
    const char* name;
    Program program;
    Stage stage;
    int signal;  // 0: Ctrl-C typed
    int status;
  };
  const Case cases[] = {
      {"tavo dialog, SIGINT", Program::kTavo, Stage::kDialog, SIGINT, 130},
      {"tavo dialog, SIGTERM", Program::kTavo, Stage::kDialog, SIGTERM, 143},
      {"tavo dialog, SIGHUP", Program::kTavo, Stage::kDialog, SIGHUP, 129},
      {"tavo dialog, Ctrl-C", Program::kTavo, Stage::kDialog, 0, 130},
      // Ended by the signal itself, once the terminal is given back.
      {"tavo dialog, SIGQUIT", Program::kTavo, Stage::kDialog, SIGQUIT, 128 + SIGQUIT},
      {"tavo dialog, SIGABRT", Program::kTavo, Stage::kDialog, SIGABRT, 128 + SIGABRT},
      {"tavo dialog, SIGUSR1", Program::kTavo, Stage::kDialog, SIGUSR1, 128 + SIGUSR1},
      {"install dialog, SIGINT", Program::kInstall, Stage::kDialog, SIGINT, 130},
      {"install dialog, SIGTERM", Program::kInstall, Stage::kDialog, SIGTERM, 143},
      {"install dialog, SIGHUP", Program::kInstall, Stage::kDialog, SIGHUP, 129},
      {"install disk prompt, SIGINT", Program::kInstall, Stage::kDiskPrompt, SIGINT, 130},
      {"install disk prompt, SIGHUP", Program::kInstall, Stage::kDiskPrompt, SIGHUP, 129},
      {"install unpacking, SIGINT", Program::kInstall, Stage::kUnpacking, SIGINT, 130},
      {"install unpacking, SIGTERM", Program::kInstall, Stage::kUnpacking, SIGTERM, 143},
      {"install unpacking, SIGHUP", Program::kInstall, Stage::kUnpacking, SIGHUP, 129},
      {"install unpacking, Ctrl-C", Program::kInstall, Stage::kUnpacking, 0, 130},
      {"install unpacking, SIGQUIT", Program::kInstall, Stage::kUnpacking, SIGQUIT, 128 + SIGQUIT},
      {"install unpacking, SIGABRT", Program::kInstall, Stage::kUnpacking, SIGABRT, 128 + SIGABRT},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(scenery());
    fs::remove_all(apd());
    put_config("[FS5]\r\nSOUND=ON\r\n");
    if (row.stage == Stage::kUnpacking) {
      put_slow_disks();
    } else {
      put_product_disks();
    }
    start(row.program, "", 80, 25, "", "ulimit -c 0; ");  // no core file from SIGQUIT and the like
    expect_screen(dialog_text(row.program));
    std::string gone = dialog_text(row.program);
    if (row.stage != Stage::kDialog) {
      session->send_keys({"Enter", "Enter", "Enter"});
      expect_screen("Insert WEST disk 01");
      gone = "Insert WEST disk";
    }
    if (row.stage == Stage::kDiskPrompt) {
      session->send_keys({"Enter"});
      expect_screen("Insert WEST disk 02");
    }
    if (row.stage == Stage::kUnpacking) {
      session->send_keys({"Enter"});
      // Unpacking has begun once its file holds bytes.
      // (The installer makes the scenery folder as "scenery".)
      ASSERT_TRUE(session->wait_until([&](const std::string&) {
        const fs::path big = dos_file(fs5(), "SCENERY") / "BIG.DAT";
        return fs::exists(big) && fs::file_size(big) > 0;
      })) << session->capture();
      gone = "Installing disk";
    }
    wait_for_pid();
    if (row.signal != 0) {
      ASSERT_TRUE(session->send_signal(row.signal));
    } else {
      session->send_keys({"C-c"});
    }
    expect_left_clean(row.status, gone);
    if (row.stage == Stage::kUnpacking) {
      // It stopped in the middle of the member.
      EXPECT_LT(fs::file_size(dos_file(fs5(), "SCENERY") / "BIG.DAT"), kBigSize);
    }
    EXPECT_EQ(read_text(fs5() / "FS5.INI"), "[FS5]\r\nSOUND=ON\r\n");
    EXPECT_FALSE(fs::exists(dos_file(fs5(), "fs5.usa")));
  }
}

TEST_F(Terminal, StandardOutputToAFileGetsOnlyTheMessage) {
  SKIP_WITHOUT_TMUX();
  const std::string to_file = " > '" + output_file() + "'";
  {
    SCOPED_TRACE("install: aborted at the disk prompt");
    put_product_disks();
    start(Program::kInstall, to_file);
    expect_screen("ORVALE INSTALLATION");  // drawn on the terminal all the same
    session->send_keys({"Enter", "Enter", "Enter"});
    expect_screen("Insert WEST disk 01");
    session->send_keys({"Escape"});
    expect_left_clean(0, "Insert WEST disk");
    EXPECT_EQ(read_text(output_file()), "Installation Aborted\n");
  }
  {
    SCOPED_TRACE("tavo: no index");
    fs::remove(d() / "USA.LUP");
    start(Program::kTavo, to_file);
    expect_left_clean(0, "Tavo v1.0");
    EXPECT_EQ(read_text(output_file()), "ERROR: Could not open file USA.LUP\n");
  }
  {
    SCOPED_TRACE("tavo: SIGTERM at the dialog");
    airport_files::write_airport_files(d(),
                                       airport_files::build_airport_files(tavo_testing::sample_airports()));
    start(Program::kTavo, to_file);
    expect_screen("Airport Lookup");
    wait_for_pid();
    session->send_signal(SIGTERM);
    expect_left_clean(143, "Airport Lookup");
    EXPECT_EQ(read_text(output_file()), "");
  }
  {
    SCOPED_TRACE("install ver");
    start(Program::kInstall, to_file, 80, 25, "ver");
    expect_left_clean(0, "ORVALE");
    EXPECT_EQ(read_text(output_file()), "Orvale Installation Program 1.0\n");
  }
}

TEST_F(Terminal, NoTerminalAtAllIsSaidInOneLine) {
  SKIP_WITHOUT_TMUX();
  // In a session of its own the program has no controlling terminal: it
  // says so on standard error and ends with status 1, and the terminal it
  // was started from is untouched.
  for (Program program : {Program::kTavo, Program::kInstall}) {
    SCOPED_TRACE(dialog_text(program));
    const std::string errors = (box.root() / "errors").string();
    start(program, " < /dev/null > '" + output_file() + "' 2> '" + errors + "'", 80, 25, "", "setsid -w ");
    expect_left_clean(1, dialog_text(program));
    EXPECT_EQ(read_text(output_file()), "");
    const std::vector<std::string> said = lines_of(read_text(errors));
    ASSERT_EQ(said.size(), 1u) << read_text(errors);
    EXPECT_TRUE(contains(said[0], ": no terminal to show its screen on (/dev/tty: ")) << said[0];
  }
}

TEST_F(Terminal, ATerminalThatCannotPlaceTheCursorIsRefused) {
  SKIP_WITHOUT_TMUX();
  for (Program program : {Program::kTavo, Program::kInstall}) {
    SCOPED_TRACE(dialog_text(program));
    start(program, "", 80, 25, "", "TERM=dumb ");
    expect_left_clean(1, dialog_text(program));
    EXPECT_TRUE(contains(session->capture(), "the terminal (TERM=dumb) cannot place the cursor"))
        << session->capture();
  }
}

TEST_F(Terminal, NoColorDrawsInReverseBoldAndUnderline) {
  SKIP_WITHOUT_TMUX();
  for (Program program : {Program::kTavo, Program::kInstall}) {
    SCOPED_TRACE(dialog_text(program));
    start(program, "", 80, 25, "", "NO_COLOR=1 ");
    expect_screen(dialog_text(program));
    // The attributes of every SGR sequence on the screen: no colour at all
    // (30-49, 90-107; 39 and 49 are the terminal's own), but reverse video
    // and underline.
    std::set<int> attributes;
    const std::string screen = session->capture_with_escapes();
    for (size_t at = screen.find("\x1b["); at != std::string::npos; at = screen.find("\x1b[", at + 1)) {
      const size_t end = screen.find('m', at);
      if (end == std::string::npos) break;
      std::istringstream parameters(screen.substr(at + 2, end - at - 2));
      for (std::string number; std::getline(parameters, number, ';');)
        attributes.insert(number.empty() ? 0 : std::stoi(number));
    }
    for (int attribute : attributes)
      EXPECT_TRUE(attribute == 39 || attribute == 49 || attribute < 30 ||
                  (attribute > 49 && attribute < 90) || attribute > 107)
          << attribute;
    EXPECT_TRUE(attributes.count(7)) << screen;
    EXPECT_TRUE(attributes.count(4)) << screen;
    session->send_keys({"C-c"});
    expect_left_clean(130, dialog_text(program));
  }
}

TEST_F(Terminal, ATerminalThatClosesEndsTheProgram) {
  // The program's terminal goes away while it waits at its dialog. With the
  // hangup signal blocked, only the end of input tells; without, SIGHUP
  // comes first.
  struct Case {
    Program program;
    bool block_hangup;
    int status;
  };
  const Case cases[] = {{Program::kTavo, true, 130},
                        {Program::kTavo, false, 129},
                        {Program::kInstall, true, 130},
                        {Program::kInstall, false, 129}};
  for (const Case& row : cases) {
    SCOPED_TRACE(dialog_text(row.program) + (row.block_hangup ? ", SIGHUP blocked" : ""));
    const bool tavo = row.program == Program::kTavo;
    const fs::path folder = tavo ? d() : a();
    const testing_support::PtyChild child = testing_support::start_on_pty([&] {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("DOSDRIVE_A", a().c_str(), 1);
      setenv("DOSDRIVE_C", c().c_str(), 1);
      setenv("DOSDRIVE_D", d().c_str(), 1);
      if (row.block_hangup) {
        sigset_t hangup;
        sigemptyset(&hangup);
        sigaddset(&hangup, SIGHUP);
        sigprocmask(SIG_BLOCK, &hangup, nullptr);
      }
      const char* binary = tavo ? TAVO_BINARY : INSTALL_BINARY;
      execl(binary, binary, static_cast<char*>(nullptr));
    });
    ASSERT_GE(child.pid, 0);
    // Read what the program draws until its dialog is up.
    const std::string marker = tavo ? "Airport Lookup" : "ORVALE INSTALLATION";
    ASSERT_TRUE(contains(testing_support::read_until(child.master, marker, 10s), marker));
    close(child.master);
    EXPECT_EQ(testing_support::wait_for_exit(child.pid, 10s), row.status);
    EXPECT_EQ(read_text(fs5() / "FS5.INI"), "[FS5]\r\nSOUND=ON\r\n");
  }
}

TEST_F(Terminal, PrinterCommandsNeitherEndNorHoldTavo) {
  // tavo prints the first airport of "den" to a command. A command that
  // stops reading is a printer that takes nothing: tavo goes on. One that
  // runs on after its input has ended holds the close until it ends, but
  // Ctrl-C and SIGTERM end tavo at once and leave the command running.
  const fs::path report = box.root() / "report";
  const fs::path pid_file = box.root() / "pid";
  const fs::path done = box.root() / "done";
  const std::string runs_on =
      "|echo $$ > '" + pid_file.string() + "'; cat > '" + report.string() + "'; exec sleep 30";
  enum class Then { kQuit, kCtrlC, kSigterm };
  enum class Left { kNothing, kWholeReport, kTenBytes, kCommandRunning, kCommandEnded };
  struct Case {
    const char* name;
    std::string printer;
    Then then;
    int status;
    std::string message;
    Left left;
  };
  const Case cases[] = {
      {"a command that exits at once", "|exit 1", Then::kQuit, 0, "", Left::kNothing},
      {"a command that is not there", "|no-such-printer-command 2>/dev/null", Then::kQuit, 0, "",
       Left::kNothing},
      {"a command that reads ten bytes", "|head -c 10 > '" + report.string() + "'", Then::kQuit, 0, "",
       Left::kTenBytes},
      {"a command that reads all", "|cat > '" + report.string() + "'", Then::kQuit, 0, "",
       Left::kWholeReport},
      {"a command that runs on a moment",
       "|cat > '" + report.string() + "'; sleep 0.3; touch '" + done.string() + "'", Then::kQuit, 0, "",
       Left::kCommandEnded},
      {"a command that runs on, Ctrl-C", runs_on, Then::kCtrlC, 130, "^C\n", Left::kCommandRunning},
      {"a command that runs on, SIGTERM", runs_on, Then::kSigterm, 143, "", Left::kCommandRunning},
  };
  const std::string right = "\x1b[C";
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    for (const fs::path& file : {report, pid_file, done}) fs::remove(file);
    const testing_support::PtyChild child = testing_support::start_on_pty([&] {
      if (chdir(d().c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("DOSDRIVE_D", d().c_str(), 1);
      setenv("DOSPRN", row.printer.c_str(), 1);
      const int out = open(output_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
      execl(TAVO_BINARY, TAVO_BINARY, static_cast<char*>(nullptr));
    });
    ASSERT_GE(child.pid, 0);
    std::string shown = testing_support::read_until(child.master, "Airport Lookup", 10s);
    ASSERT_TRUE(contains(shown, "Airport Lookup"));
    auto type = [&](const std::string& keys) {
      ASSERT_EQ(write(child.master, keys.data(), keys.size()), ssize_t(keys.size()));
    };
    type("den" + right + "\r");  // Print-Info
    std::optional<int> status;
    if (row.then == Then::kQuit) {
      type(right + "\r");  // then Quit
      status = testing_support::wait_for_exit(child.pid, 10s);
    } else {
      // The whole report has gone through: tavo waits in the close.
      auto whole = [&] { return fs::exists(report) && contains(read_text(report), "\f"); };
      const auto until = std::chrono::steady_clock::now() + 10s;
      while (!whole() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
      ASSERT_TRUE(whole());
      std::this_thread::sleep_for(50ms);
      if (row.then == Then::kCtrlC) {
        type("\x03");
      } else {
        kill(child.pid, SIGTERM);
      }
      status = testing_support::wait_for_exit(child.pid, 100ms);
    }
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(read_text(output_file()), row.message);
    // The terminal as it was: the normal screen, cooked mode with echo.
    shown += testing_support::read_until(child.master, "\x1b[?1049l", 1s);
    EXPECT_TRUE(contains(shown, "\x1b[?1049l"));
    termios mode{};
    ASSERT_EQ(tcgetattr(child.master, &mode), 0);
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(ICANON | ECHO | ISIG));
    close(child.master);
    const std::string printed = fs::exists(report) ? read_text(report) : "";
    switch (row.left) {
      case Left::kNothing: EXPECT_FALSE(fs::exists(report)); break;
      case Left::kTenBytes: EXPECT_EQ(printed, "\r\n\r\n\r\n\tAir"); break;
      case Left::kWholeReport:
      case Left::kCommandEnded:
      case Left::kCommandRunning:
        EXPECT_TRUE(contains(printed, "\r\n\tAirport..........: ")) << printed;
        EXPECT_EQ(printed.back(), '\f');
        break;
    }
    if (row.left == Left::kCommandEnded) {
      EXPECT_TRUE(fs::exists(done));
    }
    if (row.left == Left::kCommandRunning) {
      const pid_t command = std::stoi(read_text(pid_file));
      EXPECT_EQ(kill(command, 0), 0) << "the printer command has ended";
      kill(command, SIGKILL);
    }
  }
}

}  // namespace
