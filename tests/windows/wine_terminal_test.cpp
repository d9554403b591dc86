// The Windows programs of the cross build, run under Wine in a real
// terminal (tmux): a lookup in tavo, a whole installation that ends by
// starting a Windows follow-on program, and westdisk extract. They skip
// unless ORVALE_WINDOWS_BUILD names the Windows build folder and Wine and
// tmux are installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "tests/installer/install_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/tmux_session.h"
#include "tests/tavo/tavo_run.h"
#include "tools/westdisk_command.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TmuxSession;
using testing_support::write_file;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The Windows build folder, "" when there is none to test.
std::string windows_build() {
  const char* folder = std::getenv("ORVALE_WINDOWS_BUILD");
  return folder ? folder : "";
}

#define SKIP_WITHOUT_WINE()                                                                  \
  if (windows_build().empty()) GTEST_SKIP() << "ORVALE_WINDOWS_BUILD is not set";            \
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";                    \
  if (std::system("command -v wine >/dev/null 2>&1") != 0) GTEST_SKIP() << "wine is not installed"

// A host path as a Windows program under Wine sees it: Wine's drive Z: is
// the root of the file system.
std::string wine_path(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// And back: a path a Windows program wrote, on Z:.
fs::path host_path_of(std::string wine) {
  if (wine.size() >= 2 && (wine[0] == 'Z' || wine[0] == 'z') && wine[1] == ':') wine.erase(0, 2);
  for (char& c : wine)
    if (c == '\\') c = '/';
  return wine;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A shell command line that runs a program of the Windows build under
// Wine; the pane stays a moment after the end, so that its last screen can
// still be read.
std::string wine_command(const std::string& program, const std::string& arguments = "") {
  const fs::path build = windows_build();
  return quoted((fs::path(SOURCE_DIR) / "cmake" / "wine-run.sh").string()) + " " +
         quoted((build / program).string()) + " " + arguments +
         "; status=$?; sleep 1; exit $status";
}

std::unique_ptr<TmuxSession> start(const std::string& command, const fs::path& folder,
                                   const std::map<std::string, std::string>& environment = {}) {
  TmuxSession::Options options;
  options.command = command;
  options.working_directory = folder.string();
  options.environment = environment;
  auto session = std::make_unique<TmuxSession>(options);
  EXPECT_TRUE(session->started());
  return session;
}

void expect_screen(TmuxSession& session, const std::string& text) {
  // Wine's first start in a fresh prefix takes a while.
  EXPECT_TRUE(session.wait_for_text(text, std::chrono::seconds(60)))
      << "waiting for \"" << text << "\" in\n" << session.capture();
}

// A console program leaves the terminal as it found it: cooked, with echo.
void expect_cooked_terminal(TmuxSession& session) {
  const std::string settings = session.terminal_settings_after_exit();
  EXPECT_TRUE(contains(settings, " icanon")) << settings;
  EXPECT_TRUE(contains(settings, " echo ")) << settings;
}

TEST(WineTerminal, TavoLooksUpShowsPrintsAndQuits) {
  SKIP_WITHOUT_WINE();
  testing_support::Sandbox sandbox;
  const fs::path folder = sandbox.drive('A');
  airport_files::write_airport_files(
      folder, airport_files::build_airport_files(tavo_testing::sample_airports()));
  auto session = start(wine_command("reference/tavo.exe"), folder,
                       {{"DOSPRN", wine_path(folder / "printed.txt")}});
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

class WineInstall : public installer_test::InstallTest {};

TEST_F(WineInstall, WholeInstallationStartsTheWindowsFollowOnProgram) {
  SKIP_WITHOUT_WINE();
  const int disks = put_product_disks();
  ASSERT_GE(disks, 3);
  // The follow-on program: a Windows program that notes where it runs and
  // ends with a status of its own.
  fs::create_directories(apd());
  fs::copy_file(fs::path(windows_build()) / "tests/windows/follow_on_stand_in.exe",
                apd() / "hubprep.exe", fs::copy_options::overwrite_existing);

  auto session = start(wine_command("installer/orvale-install.exe"), a(),
                       {{"DOSDRIVE_A", wine_path(a())}, {"DOSDRIVE_C", wine_path(c())}});
  expect_screen(*session, "ORVALE INSTALLATION");
  expect_screen(*session, "Set destination for installation");
  // The FS5 field: Ins for overwrite, then retype its last letter.
  session->send_keys({"IC", "Right", "Right", "Right", "Right", "Right", "Right", "Right",
                      "Right", "Right"});
  session->send_text("5");
  session->send_keys({"Enter"});
  expect_screen(*session, "APD drive:");
  session->send_keys({"Enter"});
  session->send_keys({"Enter"});
  for (int disk = 1; disk <= disks; ++disk) {
    const std::string prompt = "Insert WEST disk " + installer_test::disk_name(disk).substr(5);
    ASSERT_TRUE(session->wait_for_text(prompt, std::chrono::seconds(20)))
        << prompt << "\n" << session->capture();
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

  auto session = start(wine_command("tools/westdisk.exe", "extract " + quoted(wine_path(root / "disks")) +
                                                              " " + quoted(wine_path(root / "out"))),
                       root);
  ASSERT_TRUE(session->wait_for_exit(std::chrono::seconds(60))) << session->capture();
  EXPECT_EQ(session->exit_status(), 0) << session->capture();
  EXPECT_TRUE(contains(session->capture(), "extracted 2 of 2 members")) << session->capture();
  EXPECT_EQ(read_file(root / "out" / "FIRST.TXT"), "first file\r\n");
  EXPECT_EQ(read_file(root / "out" / "SECOND.DAT"), big + "end");
}

}  // namespace
