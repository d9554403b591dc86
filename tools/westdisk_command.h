#pragma once
// westdisk: makes, lists, extracts and checks disk sets (west.01, west.02,
// ...) of packed members, without the installer's screens.
#include <ostream>
#include <string>
#include <vector>

// Runs one westdisk command. args are the words after the program name.
// Results go to out; warnings, damage and errors to err, and a progress line
// for long work when err_is_terminal. Returns the exit status: 0 on
// success, 1 on a failure, 2 on a wrong command line.
int westdisk_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool err_is_terminal = false);
