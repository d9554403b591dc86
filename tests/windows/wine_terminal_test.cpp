// The Windows programs of the cross build, run under Wine in a real
// terminal (tmux): a lookup in tavo, a whole installation that ends by
// starting a Windows follow-on program, westdisk extract and airportdb on
// the CSV files. They skip
// unless ORVALE_WINDOWS_BUILD names the Windows build folder and Wine and
// tmux are installed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "tests/installer/install_fixture.h"
#include "tests/reference/tavo_run.h"
#include "tests/support/sandbox.h"
#include "tests/support/text.h"
#include "tests/support/tmux_session.h"
#include "tools/airportdb/commands.h"
#include "tools/westdisk_command.h"

namespace {

namespace fs = std::filesystem;
using testing_support::contains;
using testing_support::read_file;
using testing_support::TmuxSession;
using testing_support::write_file;

// The Windows build folder, "" when there is none to test.
std::string windows_build() {
  const char* folder = std::getenv("ORVALE_WINDOWS_BUILD");
  return folder ? folder : "";
}

#define SKIP_WITHOUT_WINE()                                                       \
  if (windows_build().empty()) GTEST_SKIP() << "ORVALE_WINDOWS_BUILD is not set"; \
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";         \
  if (std::system("command -v wine >/dev/null 2>&1") != 0) GTEST_SKIP() << "wine is not installed"

// A host path as a Windows program under Wine sees it: Wine's drive Z: is
// the root of the file system.
std::string wine_path(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// And back: a path a Windows program wrote, on Z: or on Wine's own C:.
fs::path host_path_of(std::string wine) {
  std::string root;
  if (wine.size() >= 2 && wine[1] == ':' && (wine[0] == 'C' || wine[0] == 'c')) {
    const char* prefix = std::getenv("WINEPREFIX");
    root = prefix ? std::string(prefix) + "/drive_c" : std::string(std::getenv("HOME")) + "/.wine/drive_c";
  }
  if (wine.size() >= 2 && wine[1] == ':') wine.erase(0, 2);
  for (char& c : wine)
    if (c == '\\') c = '/';
  return root + wine;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A shell command line that runs a program of the Windows build under
// Wine; the pane stays a moment after the end, so that its last screen can
// still be read.
std::string wine_command(const std::string& program, const std::string& arguments = "") {
  const fs::path build = windows_build();
  return quoted((fs::path(SOURCE_DIR) / "cmake" / "wine-run.sh").string()) + " " +
         quoted((build / program).string()) + " " + arguments + "; status=$?; sleep 1; exit $status";
}

// The caller asserts that it started.
std::unique_ptr<TmuxSession> start(const std::string& command, const fs::path& folder,
                                   const std::map<std::string, std::string>& environment = {}) {
  TmuxSession::Options options;
  options.command = command;
  options.working_directory = folder.string();
  options.environment = environment;
  return std::make_unique<TmuxSession>(options);
}

void expect_screen(TmuxSession& session, const std::string& text) {
  // Wine's first start in a fresh prefix takes a while.
  EXPECT_TRUE(session.wait_for_text(text, std::chrono::seconds(60))) << "waiting for \"" << text << "\" in\n"
                                                                     << session.capture();
}

// A console program leaves the terminal as it found it: cooked, with echo.
void expect_cooked_terminal(TmuxSession& session) {
  const std::string settings = session.terminal_settings_after_exit();
  EXPECT_TRUE(contains(settings, " icanon")) << settings;
  EXPECT_TRUE(contains(settings, " echo ")) << settings;
}

// tavo's folder: drive A of the sandbox, with the sample airports' files.
fs::path put_sample_airports(const testing_support::Sandbox& sandbox) {
  const fs::path folder = sandbox.drive('A');
  airport_files::write_airport_files(folder,
                                     airport_files::build_airport_files(tavo_testing::sample_airports()));
  return folder;
}

TEST(WineTerminal, TavoLooksUpShowsPrintsAndQuits) {
  SKIP_WITHOUT_WINE();
  testing_support::Sandbox sandbox;
  const fs::path folder = put_sample_airports(sandbox);
  auto session =
      start(wine_command("reference/tavo.exe"), folder, {{"DOSPRN", wine_path(folder / "printed.txt")}});
  ASSERT_TRUE(session->started());
  // Wine's console reaches the terminal in pieces: each text is waited for.
  expect_screen(*session, "Airport Lookup");
  expect_screen(*session, "Orvale USA Scenery - Airport Reference Guide");
  expect_screen(*session, "ABILENE REGIONAL");
  // The dialog's frame in the PC's line drawing glyphs.
  expect_screen(*session, "┌──");

  session->send_text("denver i");
  expect_screen(*session, "DENVER INTL");
  EXPECT_TRUE(session->wait_until([](const std::string& s) { return !contains(s, "ABILENE"); }))
      << session->capture();
  session->send_keys({"Enter"});
  expect_screen(*session, "Airport Information");
  expect_screen(*session, "16385.0015 N   17000.0000 E");
  expect_screen(*session, "16L  12000 x 150");
  session->send_keys({"Down"});  // an extended key ends the window
  EXPECT_TRUE(session->wait_until([](const std::string& s) { return !contains(s, "Airport Information"); }))
      << session->capture();

  // Print-Info, through the printer setting; then Quit.
  session->send_keys({"Right"});
  session->send_keys({"Enter"});
  ASSERT_TRUE(session->wait_until([&](const std::string&) { return fs::exists(folder / "printed.txt"); }))
      << session->capture();
  session->send_keys({"Right"});
  session->send_keys({"Enter"});
  ASSERT_TRUE(session->wait_for_exit(std::chrono::seconds(20))) << session->capture();
  EXPECT_EQ(session->exit_status(), 0);
  EXPECT_TRUE(contains(read_file(folder / "printed.txt"), "\tAirport..........: DENVER INTL"))
      << read_file(folder / "printed.txt");
  const std::string screen = session->capture();
  EXPECT_FALSE(contains(screen, "Airport Lookup")) << screen;
  expect_cooked_terminal(*session);
}

// Wine leaves the terminal's own Ctrl-C handling on and takes the SIGINT it
// sends as the console's Ctrl-C; sent to the whole foreground group, it
// would end the test's shell as well. So it goes to the program alone.
TEST(WineTerminal, CtrlCEndsTavoAndLeavesTheTerminalClean) {
  SKIP_WITHOUT_WINE();
  testing_support::Sandbox sandbox;
  const fs::path folder = put_sample_airports(sandbox);
  auto session = start(wine_command("reference/tavo.exe"), folder);
  ASSERT_TRUE(session->started());
  expect_screen(*session, "ABILENE REGIONAL");
  ASSERT_TRUE(session->send_signal(SIGINT));
  ASSERT_TRUE(session->wait_for_exit(std::chrono::seconds(20))) << session->capture();
  EXPECT_EQ(session->exit_status(), 130);
  EXPECT_FALSE(contains(session->capture(), "Airport Lookup")) << session->capture();
  expect_cooked_terminal(*session);
}

TEST(WineTerminal, ConsoleSmallerThanTheScreenGetsAMessage) {
  SKIP_WITHOUT_WINE();
  testing_support::Sandbox sandbox;
  const fs::path folder = put_sample_airports(sandbox);
  TmuxSession::Options options;
  options.command = wine_command("reference/tavo.exe");
  options.working_directory = folder.string();
  options.columns = 60;
  options.rows = 20;
  TmuxSession session(options);
  ASSERT_TRUE(session.started());
  expect_screen(session, "Terminal too small: need 80 x 25, have 60 x 20");
  EXPECT_FALSE(contains(session.capture(), "Airport Lookup")) << session.capture();
  ASSERT_TRUE(session.send_signal(SIGINT));
  EXPECT_TRUE(session.wait_for_exit(std::chrono::seconds(20))) << session.capture();
}

// Without a console (no terminal for Wine to make one of) the program says
// so and ends, as without a terminal on Unix.
TEST(WineTerminal, NoConsoleEndsWithAMessage) {
  SKIP_WITHOUT_WINE();
  testing_support::Sandbox sandbox;
  const fs::path folder = put_sample_airports(sandbox);
  const std::string command = "cd " + quoted(folder.string()) + " && setsid " +
                              quoted((fs::path(SOURCE_DIR) / "cmake" / "wine-run.sh").string()) + " " +
                              quoted((fs::path(windows_build()) / "reference/tavo.exe").string()) +
                              " </dev/null >out.txt 2>err.txt; echo $? >status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(folder / "status.txt"), "1\n");
  EXPECT_EQ(read_file(folder / "err.txt"), "tavo: no console to show its screen on\n");
  EXPECT_EQ(read_file(folder / "out.txt"), "");
}

class WineInstall : public installer_test::InstallTest {
 protected:
  std::unique_ptr<TmuxSession> start_install(const std::map<std::string, std::string>& more = {}) {
    std::map<std::string, std::string> environment = {{"DOSDRIVE_A", wine_path(a())},
                                                      {"DOSDRIVE_C", wine_path(c())}};
    environment.insert(more.begin(), more.end());
    return start(wine_command("installer/orvale-install.exe"), a(), environment);
  }
  // The defaults accepted and every disk prompt answered.
  void install(TmuxSession& session, int disks) {
    expect_screen(session, "ORVALE INSTALLATION");
    session.send_keys({"Enter", "Enter", "Enter"});
    for (int disk = 1; disk <= disks; ++disk) {
      const std::string prompt = "Insert WEST disk " + installer_test::disk_name(disk).substr(5);
      ASSERT_TRUE(session.wait_for_text(prompt, std::chrono::seconds(20))) << prompt << "\n"
                                                                           << session.capture();
      session.send_keys({"Enter"});
    }
  }
  fs::path stand_in() const { return fs::path(windows_build()) / "tests/windows/follow_on_stand_in.exe"; }
};

// A DOS hubprep.exe goes to DOSBox (here the stand-in, named by the
// setting) with the drives mounted and the APD folder entered.
TEST_F(WineInstall, DosFollowOnProgramGoesToDosbox) {
  SKIP_WITHOUT_WINE();
  const int disks = put_product_disks();
  fs::create_directories(apd());
  write_file(apd() / "hubprep.exe", std::string("MZ\x90\x00\x03\x00", 6) + std::string(64, '\0'));
  fs::copy_file(stand_in(), a() / "dosbox.exe");
  auto session = start_install({{"ORVALE_DOSBOX", wine_path(a() / "dosbox.exe")}});
  ASSERT_TRUE(session->started());
  install(*session, disks);
  ASSERT_TRUE(session->wait_for_exit(std::chrono::seconds(30))) << session->capture();
  EXPECT_EQ(session->exit_status(), 7);  // DOSBox's own
  // A DOSBox that fails says so, once the console has been given back.
  std::string shown = session->capture();
  std::erase(shown, '\n');  // the line may wrap at the pane's 80 columns
  EXPECT_TRUE(
      contains(shown, "hubprep.exe: DOSBox (" + wine_path(a() / "dosbox.exe") + ") failed with status 7"))
      << shown;
  const std::string ran = read_file(a() / "hubprep.ran");
  EXPECT_TRUE(contains(ran, "-conf\n")) << ran;
  EXPECT_TRUE(contains(ran, "mount A \"" + wine_path(a()) + "\"\n")) << ran;
  EXPECT_TRUE(contains(ran, "mount C \"" + wine_path(c()) + "\"\n")) << ran;
  EXPECT_TRUE(contains(ran, "C:\ncd \\APD\nC:\\APD\\hubprep.exe\nexit\n")) << ran;
  // The configuration file is DOSBox's alone: gone once it has ended.
  std::istringstream lines(ran);
  std::string line, conf;
  while (std::getline(lines, line))
    if (line == "-conf") std::getline(lines, conf);
  ASSERT_FALSE(conf.empty()) << ran;
  EXPECT_FALSE(fs::exists(host_path_of(conf))) << conf;
  expect_installed_files();
  expect_cooked_terminal(*session);
}

TEST_F(WineInstall, WholeInstallationStartsTheWindowsFollowOnProgram) {
  SKIP_WITHOUT_WINE();
  const int disks = put_product_disks();
  ASSERT_GE(disks, 3);
  // The follow-on program: a Windows program that notes where it runs and
  // ends with a status of its own.
  fs::create_directories(apd());
  fs::copy_file(fs::path(windows_build()) / "tests/windows/follow_on_stand_in.exe", apd() / "hubprep.exe",
                fs::copy_options::overwrite_existing);

  auto session = start(wine_command("installer/orvale-install.exe"), a(),
                       {{"DOSDRIVE_A", wine_path(a())}, {"DOSDRIVE_C", wine_path(c())}});
  ASSERT_TRUE(session->started());
  expect_screen(*session, "ORVALE INSTALLATION");
  expect_screen(*session, "Set destination for installation");
  // The FS5 field: Ins for overwrite, then retype its last letter.
  session->send_keys({"IC", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right"});
  session->send_text("5");
  session->send_keys({"Enter"});
  expect_screen(*session, "APD drive:");
  session->send_keys({"Enter"});
  session->send_keys({"Enter"});
  for (int disk = 1; disk <= disks; ++disk) {
    const std::string prompt = "Insert WEST disk " + installer_test::disk_name(disk).substr(5);
    ASSERT_TRUE(session->wait_for_text(prompt, std::chrono::seconds(20))) << prompt << "\n"
                                                                          << session->capture();
    session->send_keys({"Enter"});
  }
  ASSERT_TRUE(session->wait_for_exit(std::chrono::seconds(30))) << session->capture();
  EXPECT_EQ(session->exit_status(), 7);  // the follow-on program's own
  // It ran in the APD folder, the installer's last current directory.
  std::istringstream ran(installer_test::read_text(apd() / "hubprep.ran"));
  std::string folder, argument;
  std::getline(ran, folder);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::canonical(host_path_of(folder)), fs::canonical(apd()));
  std::getline(ran, argument);
  EXPECT_EQ(argument, "hubprep.exe");
  expect_installed_files();
  EXPECT_EQ(ini_text(), "[FS5]\r\nSOUND=ON\r\nDEVICE=HOLMDRV.FSO\r\n");
  expect_cooked_terminal(*session);
}

TEST(WineTerminal, WestdiskExtractsASet) {
  SKIP_WITHOUT_WINE();
  testing_support::Sandbox sandbox;
  const fs::path root = sandbox.root();
  const std::string big(30000, 'x');
  write_file(root / "in" / "FIRST.TXT", "first file\r\n");
  write_file(root / "in" / "SECOND.DAT", big + "end");
  std::ostringstream out, err;
  ASSERT_EQ(westdisk_main({"pack", "--disk-size", "12000", "--quiet", (root / "disks").string(),
                           (root / "in" / "FIRST.TXT").string(), (root / "in" / "SECOND.DAT").string()},
                          out, err),
            0)
      << err.str();

  auto session = start(wine_command("tools/westdisk.exe", "extract -v -C " + quoted(wine_path(root / "out")) +
                                                              " " + quoted(wine_path(root / "disks"))),
                       root);
  ASSERT_TRUE(session->started());
  ASSERT_TRUE(session->wait_for_exit(std::chrono::seconds(60))) << session->capture();
  EXPECT_EQ(session->exit_status(), 0) << session->capture();
  EXPECT_TRUE(contains(session->capture(), "SECOND.DAT")) << session->capture();
  EXPECT_EQ(read_file(root / "out" / "FIRST.TXT"), "first file\r\n");
  EXPECT_EQ(read_file(root / "out" / "SECOND.DAT"), big + "end");
}

// airportdb.exe builds the same files from the CSV fixture as airportdb
// here, and finds an airport in them by its code.
TEST(WineTerminal, AirportdbBuildsFromTheCsvFilesAndFindsByCode) {
  SKIP_WITHOUT_WINE();
  testing_support::Sandbox sandbox;
  const fs::path root = sandbox.root();
  const fs::path fixtures = fs::path(SOURCE_DIR) / "tests" / "tools" / "fixtures";
  std::ostringstream out, err;
  ASSERT_EQ(airportdb::run({"build", (fixtures / "airports.csv").string(),
                            (fixtures / "runways.csv").string(), (root / "here").string()},
                           out, err),
            0)
      << err.str();

  auto build = start(
      wine_command("tools/airportdb/airportdb.exe", "build " + quoted(wine_path(fixtures / "airports.csv")) +
                                                        " " + quoted(wine_path(fixtures / "runways.csv")) +
                                                        " " + quoted(wine_path(root / "out"))),
      root);
  ASSERT_TRUE(build->started());
  ASSERT_TRUE(build->wait_for_exit(std::chrono::seconds(60))) << build->capture();
  EXPECT_EQ(build->exit_status(), 0) << build->capture();
  EXPECT_TRUE(contains(build->capture(), "11 airports, 8 east and 3 west of 100 W.")) << build->capture();
  for (const char* name : {"USA.LUP", "EAST.APD", "WEST.APD", "CODES.TSV"}) {
    EXPECT_EQ(read_file(root / "out" / name), read_file(root / "here" / name)) << name;
  }

  auto find =
      start(wine_command("tools/airportdb/airportdb.exe", "find " + quoted(wine_path(root / "out")) + " DEN"),
            root);
  ASSERT_TRUE(find->started());
  ASSERT_TRUE(find->wait_for_exit(std::chrono::seconds(60))) << find->capture();
  EXPECT_EQ(find->exit_status(), 0) << find->capture();
  EXPECT_TRUE(contains(find->capture(), "Denver International Airport (KDEN, Denver, CO)"))
      << find->capture();
  EXPECT_TRUE(contains(find->capture(), "Codes: ICAO KDEN, FAA DEN, IATA DEN")) << find->capture();
  expect_cooked_terminal(*find);
}

}  // namespace
