#pragma once
// A program run to its end in a terminal of its own (a pseudo-terminal of
// 80 x 25 that is its controlling terminal), for tests that need the real
// binary but not what it draws: keys are typed once a text has been drawn,
// standard output goes to a file of its own, and the status is the
// program's. Unix only.
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct TypedKeys {
  std::string after;  // typed once this text has been drawn ("" at once)
  std::string keys;   // bytes as a terminal sends them ("\r" for Enter)
};

struct TerminalRunResult {
  int status = -1;     // the exit status, 128 + n for a death by signal n; -1 on timeout
  std::string output;  // what the program wrote to its standard output
};

// Runs argv (argv[0] a path) in folder with environment added to the test's
// own (TERM is xterm). A program still running at the timeout is killed.
TerminalRunResult run_in_terminal(const std::vector<std::string>& argv,
                                  const std::map<std::string, std::string>& environment,
                                  const std::string& folder, const std::vector<TypedKeys>& keys,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace testing_support
