#include "reference/tavo.h"

#include "platform/machine.h"
#include "reference/airport.h"
#include "reference/airport_report.h"
#include "reference/lookup_dialog.h"
#include "reference/main_screen.h"
#include "reference/screen.h"

namespace reference {

namespace {

int run_tavo() {
  LookupAction action = kShowInfo;
  start_screen();
  for (;;) {
    choose_airport(&action);
    if (action == kShowInfo) {
      show_airport();
    } else if (action == kPrintInfo) {
      print_airport();
    } else {
      break;
    }
  }
  // The exit status is the flag of the last mode set.
  return restore_screen();
}

}  // namespace

int tavo_main(int argc, char** argv) {
  (void)argc;  // tavo takes no arguments
  (void)argv;
  reset_screen_globals();
  reset_main_screen_globals();
  reset_airport_globals();
  return platform::run_program(run_tavo);
}

}  // namespace reference
