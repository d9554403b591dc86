#pragma once
// A program running in a real terminal for tests: a detached tmux session on
// a server of its own, with keys sent in and the screen read back.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class TmuxSession {
 public:
  struct Options {
    std::string command;  // a shell command line, run in a subshell
    // Set for the command, on top of the test's own environment. The command
    // also finds the session's folder (see folder()) in $TEST_FOLDER.
    std::map<std::string, std::string> environment;
    // Removed from the command's environment (tmux's own TMUX always is).
    std::vector<std::string> unset = {"COLORTERM"};
    std::string working_directory;  // "" for the test's own
    int columns = 80;
    int rows = 25;
  };

  // Whether tmux is installed; terminal tests skip without it.
  static bool available();

  // Starts the session; started() tells whether it did.
  explicit TmuxSession(const Options& options);
  explicit TmuxSession(const std::string& command,
                       const std::map<std::string, std::string>& environment = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  // A folder of this session's own, removed with it: for files the
  // command writes.
  const std::string& folder() const { return folder_; }

  // Keys by tmux's names: "Up", "F1", "Enter", "Escape", "BSpace", "C-c",
  // "M-x", "IC", "DC", "PPage", "NPage", or a character.
  void send_keys(const std::vector<std::string>& keys);
  // Text typed literally (UTF-8 included).
  void send_text(const std::string& text);
  // Raw bytes, as a terminal would send them.
  void send_bytes(const std::string& bytes);

  // The pane as text, one line per row with trailing blanks dropped.
  std::string capture();
  // The pane with its colours and attributes as SGR escape sequences.
  std::string capture_with_escapes();
  // A tmux format string of the pane ("#{cursor_x}", "#{alternate_on}").
  std::string pane_format(const std::string& format);

  // Waits until the pane shows text, or the condition holds of the plain
  // capture; false when the time runs out.
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool wait_until(const std::function<bool(const std::string& screen)>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Whether the command has ended, and its exit status once it has (as the
  // shell reports it: 128 + n for a death by signal n).
  bool has_ended();
  std::optional<int> exit_status();
  bool wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // What `stty -a` printed in the pane right after the command ended.
  std::string terminal_settings_after_exit();

  // The command's process id (0 while unknown), for sending it signals.
  int command_pid();
  bool send_signal(int signal_number);

  void resize(int columns, int rows);
  // Ends the session and its server; the destructor does it too.
  void kill();

 private:
  std::string tmux(const std::vector<std::string>& arguments, int* status = nullptr);
  std::string read_file(const std::string& name) const;

  std::string socket_;
  std::string folder_;
  bool started_ = false;
  bool killed_ = false;
};

}  // namespace testing_support
