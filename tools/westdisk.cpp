// westdisk: the disk set tool. See tools/westdisk_command.h.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/westdisk_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = westdisk_main(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
  // Flushing here turns output lost at the last moment, as on a full disk, into status 1.
  return std::cout.flush() ? status : 1;
}
