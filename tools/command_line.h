#pragma once
// Command lines of the tools: options parsed by getopt_long, the way GNU
// tools take them (options before, between and after the operands, "--"
// ending them), with errors thrown instead of printed, so that a tool run
// in-process reports them on its own error stream.
#include <getopt.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tool_options {

// A wrong command line; what() is the message without the program's name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown for --help and --version wherever they come, so that the tool
// answers them before anything else.
struct HelpAsked {};
struct VersionAsked {};

// Runs a tool's command line (the words after the program's name): only
// --help, --version and "--" may come before the command word, which
// run_command gets with the words after it. What is thrown becomes the
// tool's answer: HelpAsked prints usage and the help footer (0),
// VersionAsked the version line (0), UsageError its message and a pointer
// to --help on err (2), any other exception its message on err (1). With no
// command word, usage goes to err (2).
int run_tool(
    const char* name, const char* usage, const std::vector<std::string>& args, std::ostream& out,
    std::ostream& err,
    const std::function<int(const std::string& command, const std::vector<std::string>& rest)>& run_command);

// Parses words (the words after the program or command name) with
// getopt_long: short_options as getopt takes them, long_options ending in
// an all-zero entry. take gets each option's value (val of its entry) and
// argument (nullptr when it has none) and may throw UsageError. Returns the
// operands in their order.
std::vector<std::string> parse(const std::vector<std::string>& words, const char* short_options,
                               const option* long_options, const std::function<void(int, const char*)>& take);

// The --version line of a tool: "NAME (Orvale) VERSION".
std::string version_text(const char* name);

// The last lines of every --help: the manual page and where to report
// problems.
std::string help_footer(const char* name);

// Text (UTF-8) as a JSON string: quotes, backslashes and control
// characters escaped.
std::string json_string(std::string_view utf8);

// Text from a file, safe to show: UTF-8 as it is, but control characters
// (C0, DEL and C1) and bytes that are not UTF-8 as \xNN, byte by byte, so
// that nothing in the data reaches a terminal as a command to it.
std::string printable_text(std::string_view utf8);

// Text in the PC character set (a stored name) as printable UTF-8: control
// bytes as \xNN, the others as the characters the PC shows for them.
std::string printable_cp437(std::string_view cp437);

// "'path'" with the quotes coreutils puts around a file name in a message.
std::string quote(const std::string& path);

// A message for a failed system call on a file, coreutils-style:
// "cannot open 'x': No such file or directory". what is "cannot open".
std::string file_error(const std::string& what, const std::string& path, int error_number);

}  // namespace tool_options
