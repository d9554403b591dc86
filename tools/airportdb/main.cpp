// airportdb: builds tavo's airport files from OurAirports data and shows
// what they hold.
#include <iostream>

#include "tools/airportdb/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = airportdb::run(args, std::cout, std::cerr);
  std::cout.flush();
  return std::cout ? status : 1;
}
