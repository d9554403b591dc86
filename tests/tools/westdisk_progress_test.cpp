// westdisk's progress line, which shows only for long work on a terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "tools/westdisk_set.h"

namespace {

// The progress line: only on a terminal, only after a second, counted from
// 1, and wiped at the end.
TEST(WestdiskProgress, ShownOnATerminalOnceASecondHasPassed) {
  std::ostringstream on_terminal, elsewhere, quiet;
  westdisk::Options terminal;
  terminal.err_is_terminal = true;
  westdisk::Options quieted = terminal;
  quieted.quiet = true;
  {
    westdisk::Progress shown(on_terminal, terminal, "checking member", 43);
    westdisk::Progress not_terminal(elsewhere, westdisk::Options(), "checking member", 43);
    westdisk::Progress not_asked(quiet, quieted, "checking member", 43);
    for (westdisk::Progress* progress : {&shown, &not_terminal, &not_asked}) progress->at(1);
    EXPECT_EQ(on_terminal.str(), "") << "within the first second";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (westdisk::Progress* progress : {&shown, &not_terminal, &not_asked}) progress->at(43);
  }
  const std::string line = "westdisk: checking member 43 of 43";
  EXPECT_EQ(on_terminal.str(), "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
  EXPECT_EQ(elsewhere.str(), "");
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
