// A terminal that goes away, and no terminal at all: the probe ends instead
// of waiting for keys that cannot come; without a terminal it says so.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/support/pty_child.h"
#include "tests/support/table.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::PtyChild;
using testing_support::read_until;
using testing_support::start_on_pty;
using testing_support::wait_for_exit;

TEST(TerminalEnd, ClosedTerminalEndsTheProgram) {
  struct Case {
    const char* name;
    bool block_hangup_signal;
    int status;
  };
  // With SIGHUP blocked only the end of input is left to notice; else the
  // hangup signal ends the program first.
  const Case cases[] = {{"end of input", true, 130}, {"hangup", false, 128 + SIGHUP}};
  testing_support::for_each_case(cases, [&](const Case& c) {
    const PtyChild child = start_on_pty([&] {
      setenv("TERM", "tmux-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      if (c.block_hangup_signal)
        execl(SCREEN_PROBE, SCREEN_PROBE, "fill", "--block-hup", static_cast<char*>(nullptr));
      else
        execl(SCREEN_PROBE, SCREEN_PROBE, "fill", static_cast<char*>(nullptr));
    });
    ASSERT_GE(child.pid, 0);
    // Read what the probe draws until its table is up.
    const std::string shown = read_until(child.master, "ready", 10s);
    ASSERT_NE(shown.find("ready"), std::string::npos);
    EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos);  // it took the screen over
    close(child.master);
    EXPECT_EQ(wait_for_exit(child.pid, 10s), c.status);
  });
}

TEST(TerminalEnd, NoTerminalAtAllIsSaidInOneLine) {
  // A new session has no controlling terminal: /dev/tty cannot be opened.
  char error_file[] = "/tmp/no-terminal-XXXXXX";
  const int error_fd = mkstemp(error_file);
  ASSERT_GE(error_fd, 0);
  close(error_fd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, error_file, O_WRONLY | O_TRUNC, 0);
  char program[] = SCREEN_PROBE;
  char mode[] = "fill";
  char* argv[] = {program, mode, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program, &files, &attributes, argv, environ), 0);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  EXPECT_EQ(wait_for_exit(pid, 10s), 1);
  std::string said;
  if (FILE* f = std::fopen(error_file, "r")) {
    char text[512];
    while (std::fgets(text, sizeof text, f)) said += text;
    std::fclose(f);
  }
  unlink(error_file);
  EXPECT_EQ(said.rfind("screen_probe: no terminal to show its screen on (/dev/tty: ", 0), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

}  // namespace
