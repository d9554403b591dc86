// screenshot: pictures of the programs' screens. See screenshot_command.h.
#include <iostream>

#include "tools/screenshot/screenshot_command.h"
#include "version.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "screenshot (Orvale) " ORVALE_VERSION "\n";
    // The flush brings out a failed write, to a full disk for instance, while the exit status can
    // still report it.
    return std::cout.flush() ? 0 : 1;
  }
  return screenshot::run(args, std::cout, std::cerr);
}
