#include "platform/machine.h"
#include "platform/terminal.h"
#include "reference/tavo.h"

int main(int argc, char** argv) {
  platform::boot({});
  platform::use_terminal_frontend();
  return tavo_main(argc, argv);
}
