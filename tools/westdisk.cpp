// westdisk: the disk set tool. See tools/westdisk_command.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/westdisk_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = westdisk_main(args, std::cout, std::cerr);
  return std::cout.flush() ? status : 1;
}
