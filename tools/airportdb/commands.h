#pragma once
// The airportdb commands, callable in-process for tests.
#include <ostream>
#include <string>
#include <vector>

namespace airportdb {

// Runs one command line (without the program name). Returns the exit
// status: 0 on success, 1 when the work failed, 2 for a wrong command line.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace airportdb
