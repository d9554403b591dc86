/*
 * Runs a shell command in a detached tmux session and steers it by starting the tmux program once
 * for each action. The constructor makes a temporary folder holding the server's socket and
 * configuration, then starts a pane whose script runs the command and leaves its terminal settings
 * and exit status there as files. Keys and screen captures go through tmux, while the end of the
 * command is learned from those files alone. Waiting is done by polling against a steady clock.
 * The folder must outlive the server, so kill() removes it last.
 */
#include "tests/support/tmux_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell treats every character but the quote itself literally, so each
// quote closes the string, adds an escaped one and reopens it: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs a program with the test's environment less TMUX, so that a test run
// inside tmux does not talk to the user's server. Returns its standard output.
std::string run(const std::vector<std::string>& argv, int* status) {
  int out[2];
  if (pipe(out) != 0) {
    if (status) *status = -1;
    return "";
  }
  std::vector<std::string> environment;
  // The comparison includes the equals sign, so a variable such as TMUX_TMPDIR is kept.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TMUX=", 5) != 0) environment.emplace_back(*e);
  std::vector<char*> envp, args;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when the exec fails; a missing tmux thus gives status 127, which available()
    // reports as false.
    _exit(127);
  }
  // The parent's copy of the write end has to go, or the read loop would never see end of file.
  // Reading to the end before waiting also keeps a child with much output from blocking on a full
  // pipe.
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (status) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return text;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Parent process ids of all processes, from /proc.
std::map<int, int> parents() {
  std::map<int, int> result;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The program name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one: "42 (a) b) S 7" leaves " S 7", state S and parent 7.
    size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(line.substr(close_paren + 1));
    char state;
    int ppid = 0;
    if (rest >> state >> ppid) result[std::stoi(name)] = ppid;
  }
  return result;
}

}  // namespace

bool TmuxSession::available() {
  int status = -1;
  run({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxSession::TmuxSession(const Options& options) {
  char pattern[] = "/tmp/tmux-test-XXXXXX";
  if (!mkdtemp(pattern)) return;
  folder_ = pattern;
  socket_ = folder_ + "/tmux.socket";  // a server of its own, its socket gone with the folder

  const std::string config = folder_ + "/tmux.conf";
  std::ofstream(config) << "set -g remain-on-exit on\n"
                           "set -g status off\n"
                           "set -g default-terminal tmux-256color\n"
                           "set -g history-limit 100\n";

  std::string script;
  if (!options.working_directory.empty()) script += "cd " + shell_quoted(options.working_directory) + " && ";
  // The subshell keeps an exit in the command from ending the script, and the newline before the
  // closing parenthesis keeps a trailing shell comment from swallowing it. If the cd fails, the
  // command is skipped and s takes the status of cd.
  script += "(" + options.command + "\n)\ns=$?\n";
  script += "stty -a > " + shell_quoted(folder_ + "/stty") + " 2>&1\n";
  // Written under another name and then renamed, so that status never appears half written. It
  // comes after stty, so those settings are complete once has_ended() is true.
  script += "echo $s > " + shell_quoted(folder_ + "/status.tmp") + "\n";
  script += "mv " + shell_quoted(folder_ + "/status.tmp") + " " + shell_quoted(folder_ + "/status") + "\n";
  // The pane stays alive, so that it still shows a live terminal's state.
  script += "exec sleep 86400\n";

  // Each exec replaces the process before it, so the pane's process id is that of the sh running
  // the script, which command_pid() relies on.
  std::string pane = "exec env -u TMUX";
  for (const std::string& name : options.unset) pane += " -u " + name;
  pane += " " + shell_quoted("TEST_FOLDER=" + folder_);
  for (const auto& [name, value] : options.environment) pane += " " + shell_quoted(name + "=" + value);
  pane += " sh -c " + shell_quoted(script);

  int status = -1;
  run({"tmux", "-S", socket_, "-f", config, "new-session", "-d", "-s", "main", "-x",
       std::to_string(options.columns), "-y", std::to_string(options.rows), pane},
      &status);
  // Tells only that tmux made the session, not that the command itself could run.
  started_ = status == 0;
}

namespace {

TmuxSession::Options options_for(const std::string& command,
                                 const std::map<std::string, std::string>& environment) {
  TmuxSession::Options options;
  options.command = command;
  options.environment = environment;
  return options;
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const std::map<std::string, std::string>& environment)
    : TmuxSession(options_for(command, environment)) {}

TmuxSession::~TmuxSession() { kill(); }

std::string TmuxSession::tmux(const std::vector<std::string>& arguments, int* status) {
  std::vector<std::string> argv = {"tmux", "-S", socket_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run(argv, status);
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "main"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

void TmuxSession::send_text(const std::string& text) { tmux({"send-keys", "-t", "main", "-l", text}); }

void TmuxSession::send_bytes(const std::string& bytes) {
  std::vector<std::string> arguments = {"send-keys", "-t", "main", "-H"};
  // Unsigned, so that bytes from 0x80 up are not sign-extended and still give two digits: the Up
  // key's ESC [ A is sent as 1b 5b 41.
  for (unsigned char byte : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    arguments.emplace_back(hex);
  }
  tmux(arguments);
}

std::string TmuxSession::capture() { return tmux({"capture-pane", "-p", "-t", "main"}); }

std::string TmuxSession::capture_with_escapes() { return tmux({"capture-pane", "-p", "-e", "-t", "main"}); }

std::string TmuxSession::pane_format(const std::string& format) {
  return trimmed(tmux({"display-message", "-p", "-t", "main", format}));
}

bool TmuxSession::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_until([&](const std::string& screen) { return screen.find(text) != std::string::npos; },
                    timeout);
}

bool TmuxSession::wait_until(const std::function<bool(const std::string&)>& condition,
                             std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked before the deadline, so even a zero timeout looks at the screen once.
    if (condition(capture())) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string TmuxSession::read_file(const std::string& name) const {
  // A file that does not exist reads as an empty string.
  std::ifstream in(folder_ + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TmuxSession::has_ended() { return fs::exists(folder_ + "/status"); }

std::optional<int> TmuxSession::exit_status() {
  if (!has_ended()) return std::nullopt;
  std::string text = trimmed(read_file("status"));
  if (text.empty()) return std::nullopt;
  return std::stoi(text);
}

bool TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!has_ended()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string TmuxSession::terminal_settings_after_exit() { return read_file("stty"); }

int TmuxSession::command_pid() {
  std::string text = pane_format("#{pane_pid}");
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int pane_pid = std::stoi(text);
  // The command is the deepest process under the pane's shell.
  std::map<int, int> parent_of = parents();
  int found = 0, found_depth = -1;
  for (const auto& [pid, ppid] : parent_of) {
    int depth = 0;
    int p = pid;
    // The count check stops at a parent absent from the snapshot, and keeps the lookup below from
    // inserting entries during the iteration.
    while (p != pane_pid && p > 1 && parent_of.count(p)) {
      p = parent_of[p];
      ++depth;
    }
    // With pane 100, its child 120 and grandchild 130, the depths are 0, 1 and 2, so 130 is
    // returned. On equal depth the lowest process id stays, as the map is in order.
    if (p == pane_pid && depth > found_depth) {
      found = pid;
      found_depth = depth;
    }
  }
  return found;
}

bool TmuxSession::send_signal(int signal_number) {
  int pid = command_pid();
  // The check for a positive id matters: signalling process 0 would hit the test's own process
  // group.
  return pid > 0 && ::kill(pid, signal_number) == 0;
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::kill() {
  // Makes a second call, such as the destructor's after an explicit kill(), do nothing.
  if (killed_ || folder_.empty()) return;
  killed_ = true;
  if (started_) tmux({"kill-server"});
  std::error_code ignored;
  // The error code form does not throw on a failed removal, as this also runs in the destructor.
  fs::remove_all(folder_, ignored);
}

}  // namespace testing_support
