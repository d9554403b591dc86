#include "tests/support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/pty_child.h"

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

  // Everything the child needs is made before the fork: a test may run
  // programs from several threads at once, and a child of a program with
  // threads may only make calls that are safe in a signal handler.
  std::map<std::string, std::string> variables = environment;
  variables.emplace("TERM", "xterm");
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (variables.count(name) == 0 && name != "TERM") entries.push_back(text);
  }
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const PtyChild child = start_on_pty([&] {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(output_fd, STDOUT_FILENO);
    ::execve(args[0], args.data(), envp.data());
  });
  if (child.pid < 0) {
    ::close(output_fd);
    return result;
  }
  const int master = child.master;
  const pid_t pid = child.pid;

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
    if (::poll(&fd, 1, 5) > 0) {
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
  for (ssize_t n; (n = ::read(output_fd, bytes, sizeof bytes)) > 0;)
    result.output.append(bytes, static_cast<size_t>(n));
  ::close(output_fd);
  return result;
}

}  // namespace testing_support
