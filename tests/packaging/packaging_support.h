#pragma once
// What the packaging tests share: the files an installation holds, and
// shell commands run with their output caught.
#include <set>
#include <string>

namespace packaging_test {

// The installed programs, and every file under the prefix.
extern const char* const kPrograms[4];
std::set<std::string> expected_files();  // relative to the prefix: "bin/orvale-tavo"

struct CommandResult {
  int status = -1;  // the exit status; -1 when the shell could not run it
  std::string out, err;
};
// Runs a shell command with standard input from /dev/null.
CommandResult run(const std::string& command);
// Whether a command is on the PATH.
bool have(const std::string& tool);
// A shell word for a text.
std::string shell_word(const std::string& text);

}  // namespace packaging_test
