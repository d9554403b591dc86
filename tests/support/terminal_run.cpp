#include "tests/support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>


namespace testing_support {

TerminalRunResult run_in_terminal(const std::vector<std::string>& argv,
                                  const std::map<std::string, std::string>& environment,
                                  const std::string& folder, const std::vector<TypedKeys>& keys,
                                  std::chrono::milliseconds timeout) {
  TerminalRunResult result;
  char output_name[] = "/tmp/terminal-run-XXXXXX";
  const int output_fd = ::mkstemp(output_name);
  if (output_fd < 0) return result;
  ::unlink(output_name);

  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    ::close(output_fd);
    return result;
  }
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm", 1);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    ::dup2(output_fd, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }

  // What the program draws is read all the time, so that it never waits
  // on a full terminal; the keys go in as their texts show.
  std::string shown;
  size_t next_keys = 0;
  size_t searched_from = 0;
  int wait_status = 0;
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!ended && std::chrono::steady_clock::now() < until) {
    while (next_keys < keys.size()) {
      const size_t at = shown.find(keys[next_keys].after, searched_from);
      if (at == std::string::npos) break;
      searched_from = at + keys[next_keys].after.size();
      const std::string& bytes = keys[next_keys].keys;
      if (::write(master, bytes.data(), bytes.size()) < 0) break;
      ++next_keys;
    }
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 20) > 0) {
      char bytes[4096];
      const ssize_t n = ::read(master, bytes, sizeof bytes);
      if (n > 0) shown.append(bytes, static_cast<size_t>(n));
    }
    ended = ::waitpid(pid, &wait_status, WNOHANG) == pid;
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wait_status, 0);
  } else if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    result.status = 128 + WTERMSIG(wait_status);
  }
  ::close(master);

  ::lseek(output_fd, 0, SEEK_SET);
  char bytes[4096];
  for (ssize_t n; (n = ::read(output_fd, bytes, sizeof bytes)) > 0;) result.output.append(bytes, static_cast<size_t>(n));
  ::close(output_fd);
  return result;
}

}  // namespace testing_support
