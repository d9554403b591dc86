// screenshot: pictures of the programs' screens. See screenshot_command.h.
#include <iostream>

#include "tools/screenshot/screenshot_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return screenshot::run(args, std::cout, std::cerr);
}
