#include "installer/install.h"
#include "platform/machine.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  platform::boot({});
  platform::use_terminal_frontend();
  return install_main(argc, argv);
}
