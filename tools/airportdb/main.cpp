// airportdb: builds tavo's airport files from OurAirports data and shows
// what they hold.
#include <iostream>

#include "tools/airportdb/commands.h"
#include "version.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "airportdb (Orvale) " ORVALE_VERSION "\n";
    return std::cout.flush() ? 0 : 1;
  }
  int status = airportdb::run(args, std::cout, std::cerr);
  std::cout.flush();
  return std::cout ? status : 1;
}
