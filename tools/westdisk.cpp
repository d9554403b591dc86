// westdisk: the disk set tool. See tools/westdisk_command.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/westdisk_command.h"
#include "version.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "westdisk (Orvale) " ORVALE_VERSION "\n";
    return std::cout.flush() ? 0 : 1;
  }
  return westdisk_main(args, std::cout, std::cerr);
}
