// The real install binary in a real terminal (tmux): a whole installation
// typed key by key, an abort, and the version word.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/installer/install_fixture.h"
#include "tests/support/tmux_session.h"
#include "tests/support/text.h"

namespace installer_test {
namespace {

namespace fs = std::filesystem;
using testing_support::contains;
using testing_support::TmuxSession;
using testing_support::write_file;

#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed"

class InstallTerminal : public InstallTest {
 protected:
  void start(const std::string& arguments = "") {
    TmuxSession::Options options;
    // The pane stays a moment after the end, so that its last screen can
    // still be read.
    options.command =
        std::string("'") + INSTALL_BINARY + "' " + arguments + "; status=$?; sleep 1; exit $status";
    options.working_directory = a().string();
    options.environment = {{"DOSDRIVE_A", a().string()}, {"DOSDRIVE_C", c().string()}};
    session = std::make_unique<TmuxSession>(options);
    ASSERT_TRUE(session->started());
  }
  void expect_screen(const std::string& text) {
    EXPECT_TRUE(session->wait_for_text(text)) << "waiting for \"" << text << "\" in\n" << session->capture();
  }
  void expect_cooked_terminal() {
    const std::string settings = session->terminal_settings_after_exit();
    EXPECT_TRUE(contains(settings, " icanon")) << settings;
    EXPECT_TRUE(contains(settings, " echo ")) << settings;
  }
  std::unique_ptr<TmuxSession> session;
};

TEST_F(InstallTerminal, WholeInstallationTypedAtTheKeyboard) {
  SKIP_WITHOUT_TMUX();
  int disks = put_product_disks();
  ASSERT_GE(disks, 3);
  // The follow-on program: a host program that notes where it runs.
  write_file(apd() / "hubprep.exe", "#!/bin/sh\npwd > hubprep.ran\nexit 7\n");
  fs::permissions(apd() / "hubprep.exe", fs::perms::owner_all);

  start();
  expect_screen("ORVALE INSTALLATION");
  std::string screen = session->capture();
  EXPECT_TRUE(contains(screen, "Set destination for installation")) << screen;
  EXPECT_TRUE(contains(screen, "Press F1 for help")) << screen;

  // The FS5 field: Ins for overwrite, then retype its last letter.
  session->send_keys({"IC", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right"});
  session->send_text("5");
  session->send_keys({"Enter"});
  expect_screen("APD drive:");
  session->send_keys({"Enter"});
  session->send_keys({"Enter"});
  for (int disk = 1; disk <= disks; ++disk) {
    std::string prompt = "Insert WEST disk " + disk_name(disk).substr(5);
    ASSERT_TRUE(session->wait_for_text(prompt)) << prompt << "\n" << session->capture();
    session->send_keys({"Enter"});
  }
  ASSERT_TRUE(session->wait_for_exit(std::chrono::seconds(30))) << session->capture();
  EXPECT_EQ(session->exit_status(), 7);  // the follow-on program's own
  // It ran in the APD folder, the installer's last current directory.
  std::string ran_in = read_text(apd() / "hubprep.ran");
  ASSERT_FALSE(ran_in.empty());
  ran_in.pop_back();  // the line end
  EXPECT_EQ(fs::canonical(ran_in), fs::canonical(apd()));
  expect_installed_files();
  EXPECT_EQ(ini_text(), "[FS5]\r\nSOUND=ON\r\nDEVICE=HOLMDRV.FSO\r\n");
  EXPECT_EQ(usa_text(), "[FS5]\r\nSOUND=ON\r\n");
  expect_cooked_terminal();
}

TEST_F(InstallTerminal, EscAtTheDiskPrompt) {
  SKIP_WITHOUT_TMUX();
  put_product_disks();
  start();
  expect_screen("ORVALE INSTALLATION");
  session->send_keys({"Enter", "Enter", "Enter"});
  expect_screen("Insert WEST disk 01");
  session->send_keys({"Escape"});
  ASSERT_TRUE(session->wait_for_exit()) << session->capture();
  EXPECT_EQ(session->exit_status(), 0);
  std::string screen = session->capture();
  EXPECT_TRUE(contains(screen, "Installation Aborted")) << screen;
  EXPECT_FALSE(contains(screen, "Insert WEST")) << screen;
  EXPECT_EQ(session->pane_format("#{alternate_on}"), "0");
  EXPECT_TRUE(fs::exists(apd() / "tavo.exe"));
  EXPECT_FALSE(fs::exists(dos_file(fs5(), "fs5.usa")));
  expect_cooked_terminal();
}

TEST_F(InstallTerminal, VersionWord) {
  SKIP_WITHOUT_TMUX();
  start("VER");
  ASSERT_TRUE(session->wait_for_exit()) << session->capture();
  EXPECT_EQ(session->exit_status(), 0);
  EXPECT_TRUE(contains(session->capture(), "Orvale Installation Program 1.0")) << session->capture();
  expect_cooked_terminal();
}

}  // namespace
}  // namespace installer_test
