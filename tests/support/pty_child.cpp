/*
 * Starts a child on a pseudo-terminal, collects what it draws and reaps it. The pid and master
 * from start_on_pty feed the other two functions; nothing here closes the master.
 */
#include "tests/support/pty_child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace testing_support {

PtyChild start_on_pty(const std::function<void()>& in_child) {
  PtyChild child;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    in_child();
    _exit(127);
  }
  return child;
}

std::string read_until(int master, std::string_view marker, std::chrono::milliseconds timeout) {
  std::string shown;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (shown.find(marker) == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd fd{master, POLLIN, 0};
    // Slices of 100 ms let the loop check the deadline while the child is silent.
    if (poll(&fd, 1, 100) <= 0) continue;
    char bytes[4096];
    const ssize_t n = read(master, bytes, sizeof bytes);
    // On Linux, read fails with EIO once the child's side has closed, so errors end the loop as
    // end of file does.
    if (n <= 0) break;
    shown.append(bytes, static_cast<size_t>(n));
  }
  return shown;
}

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // SIGKILL gives 1009, clear of exit codes 0 to 255.
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so no zombie is left.
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testing_support
