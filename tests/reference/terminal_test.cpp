// The real tavo binary in a real terminal (tmux): look up, show, print,
// quit, and the terminal as it is left.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/reference/tavo_run.h"
#include "tests/support/sandbox.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TmuxSession;
using namespace tavo_testing;

#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed"

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// tavo started in a folder of its own, with the printer going to a file
// there.
class TavoTerminal : public ::testing::Test {
 protected:
  void start(bool with_airports = true) {
    folder = sandbox.drive('A');
    if (with_airports) {
      airport_files::write_airport_files(folder, airport_files::build_airport_files(sample_airports()));
    }
    TmuxSession::Options options;
    // The pane lives on for a while after tavo has ended, so that the
    // terminal it left behind can be read: once a pane dies, tmux no longer
    // shows its last screen reliably.
    options.command = std::string("'") + TAVO_BINARY + "'; status=$?; sleep 1; exit $status";
    options.working_directory = folder.string();
    options.environment = {{"DOSPRN", (folder / "printed.txt").string()}};
    session = std::make_unique<TmuxSession>(options);
    ASSERT_TRUE(session->started());
  }
  // Waits for the screen to settle on a text.
  void expect_screen(const std::string& text) {
    EXPECT_TRUE(session->wait_for_text(text)) << "waiting for \"" << text << "\" in\n" << session->capture();
  }
  // The terminal that tavo leaves, read in the pause after its end: the
  // normal screen without any of tavo's, then cooked mode with echo.
  void expect_clean_terminal(const std::string& message = "") {
    const bool left = session->wait_until([&](const std::string& screen) {
      return session->pane_format("#{alternate_on}") == "0" && !contains(screen, "Tavo v1.0") &&
             !contains(screen, "Airport Lookup") && contains(screen, message);
    });
    EXPECT_TRUE(left) << session->capture();
    ASSERT_TRUE(session->wait_for_exit());
    const std::string settings = session->terminal_settings_after_exit();
    EXPECT_TRUE(contains(settings, " icanon")) << settings;
    EXPECT_TRUE(contains(settings, " echo ")) << settings;
  }
  testing_support::Sandbox sandbox;
  fs::path folder;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(TavoTerminal, LookUpShowAndQuit) {
  SKIP_WITHOUT_TMUX();
  start();
  expect_screen("Airport Lookup");
  std::string screen = session->capture();
  EXPECT_TRUE(contains(screen, "Orvale USA Scenery - Airport Reference Guide")) << screen;
  EXPECT_TRUE(contains(screen, "ABILENE REGIONAL")) << screen;
  EXPECT_TRUE(contains(screen, "Enter search pattern or use arrow keys to select.")) << screen;
  EXPECT_TRUE(contains(screen, "Show-Info")) << screen;

  session->send_text("denver i");
  expect_screen("DENVER INTL");
  EXPECT_TRUE(session->wait_until([](const std::string& s) { return !contains(s, "ABILENE"); }))
      << session->capture();
  session->send_keys({"Enter"});
  expect_screen("Airport Information");
  screen = session->capture();
  EXPECT_TRUE(contains(screen, "16385.0015 N   17000.0000 E")) << screen;
  EXPECT_TRUE(contains(screen, "Field Elevation: 5431")) << screen;
  EXPECT_TRUE(contains(screen, "16L  12000 x 150")) << screen;
  EXPECT_TRUE(contains(screen, "7     900 x  50")) << screen;
  EXPECT_TRUE(contains(screen, "Hit any key to Continue.")) << screen;

  session->send_keys({"Down"});  // an extended key ends the window
  EXPECT_TRUE(session->wait_until([](const std::string& s) { return !contains(s, "Airport Information"); }))
      << session->capture();
  expect_screen("Airport Lookup");
  session->send_keys({"Left"});
  session->send_keys({"Enter"});
  expect_clean_terminal();
  EXPECT_EQ(session->exit_status(), 0);
}

TEST_F(TavoTerminal, PrintsTheReport) {
  SKIP_WITHOUT_TMUX();
  start();
  expect_screen("Airport Lookup");
  session->send_text("akr");
  expect_screen("AKRON CANTON");
  session->send_keys({"Right"});
  session->send_keys({"Enter"});
  // The dialog opens again; then Quit.
  ASSERT_TRUE(session->wait_until([&](const std::string&) { return fs::exists(folder / "printed.txt"); }));
  session->send_keys({"Right"});
  session->send_keys({"Enter"});
  expect_clean_terminal();
  EXPECT_EQ(session->exit_status(), 0);
  const std::string report = std::string("\n\n\n\tAirport..........: AKRON CANTON") +
                             std::string(38 + 2, ' ') + "\n\tN/E Coordinates..: 16386.0000   16385.0000\n" +
                             "\tField Elevation..: 1228\n" + "\n\tRunways..........: " + "5  " + "   " +
                             " 8204" + " x " + "150" + "\n\f";
  EXPECT_EQ(testing_support::read_file(folder / "printed.txt"), as_printed(report));
}

TEST_F(TavoTerminal, MissingIndexEndsWithItsMessageOnACleanTerminal) {
  SKIP_WITHOUT_TMUX();
  start(false);
  expect_clean_terminal("ERROR: Could not open file USA.LUP");
  EXPECT_EQ(session->exit_status(), 0);
}

}  // namespace
