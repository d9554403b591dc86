#pragma once
// A program in a pseudo-terminal of its own, for the tests of what happens
// when its terminal goes away (Unix only).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

struct PtyChild {
  pid_t pid = -1;  // -1 when the child could not be started
  int master = -1;
};

// Forks a child on a new 80 x 25 pseudo-terminal and runs in_child there,
// which sets the child up and execs (ending with _exit if the exec fails).
PtyChild start_on_pty(const std::function<void()>& in_child);

// What the child draws, read from master until marker has come, the
// terminal has closed or timeout has passed.
std::string read_until(int master, std::string_view marker, std::chrono::milliseconds timeout);

// The exit status of a child (1000 + the signal's number when a signal ended
// it), or nullopt when it has not ended within timeout: it is killed then.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace testing_support
