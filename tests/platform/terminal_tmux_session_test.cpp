// The tmux helper itself: a shell command in a pane, keys in, screen and
// exit status out.
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testing_support::TmuxSession;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would carry on.
#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed"

TEST(TmuxSession, RunsACommandAndReportsItsEnd) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session("printf 'name? '; read answer; echo \"got $answer $GREETING\"; exit 3",
                      {{"GREETING", "hi there"}});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for_text("name?"));
  // The shell is now blocked in read, so it cannot have ended yet and the check does not depend on
  // timing.
  EXPECT_FALSE(session.has_ended());
  EXPECT_EQ(session.exit_status(), std::nullopt);
  session.send_text("abc");
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_status(), 3);
  EXPECT_NE(session.capture().find("got abc hi there"), std::string::npos);
  // The shell's terminal was in its normal cooked state.
  std::string settings = session.terminal_settings_after_exit();
  // The leading space matters: a disabled setting is printed as "-icanon" or "-echo" and must not
  // match. The space after "echo" rules out names such as "echoe".
  EXPECT_NE(settings.find(" icanon"), std::string::npos) << settings;
  EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
}

TEST(TmuxSession, PaneHasTheRequestedSizeAndCanBeResized) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session("sleep 30");
  ASSERT_TRUE(session.started());
  EXPECT_EQ(session.pane_format("#{pane_width}x#{pane_height}"), "80x25");
  session.resize(100, 30);
  EXPECT_EQ(session.pane_format("#{pane_width}x#{pane_height}"), "100x30");
}

TEST(TmuxSession, FindsTheCommandAndSignalsIt) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session("sleep 30");
  ASSERT_TRUE(session.started());
  // The command may start a little after the session does, and a signal needs its process id.
  ASSERT_TRUE(session.wait_until([&](const std::string&) { return session.command_pid() > 0; }));
  ASSERT_TRUE(session.send_signal(SIGTERM));
  ASSERT_TRUE(session.wait_for_exit());
  // Shells report death by a signal as 128 plus its number, here 128 + 15 = 143.
  EXPECT_EQ(session.exit_status(), 128 + SIGTERM);
}

TEST(TmuxSession, SendsRawBytesAndColoursComeBackAsEscapes) {
  SKIP_WITHOUT_TMUX();
  // Raw mode lets 0x7f and 0x08 through as data instead of erasing. It is set before "red" is
  // printed, so seeing "red" means that bytes can be sent. od ends by itself after three of them.
  TmuxSession session("stty raw -echo; printf '\\033[31mred\\033[0m\\r\\n'; od -An -tx1 -N3; stty sane");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for_text("red"));
  EXPECT_NE(session.capture_with_escapes().find("\x1b[31mred"), std::string::npos);
  session.send_bytes("\x01\x7f\x08");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_NE(session.capture().find("01 7f 08"), std::string::npos) << session.capture();
}

}  // namespace
