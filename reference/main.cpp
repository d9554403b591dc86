/*
 * Starts the airport reference as a host program. Help and version requests are answered first and
 * end the run; otherwise the emulated machine is booted, the terminal is attached to it, and
 * tavo_main takes over. Its return value becomes the exit status.
 */
#include "common/help_version.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "reference/tavo.h"
#include "version.h"

namespace {

// The host's --help and --version, answered before the machine starts; tavo
// itself takes no arguments and ignores any others.
constexpr const char kHelp[] =
    "Usage: %s\n"
    "Look up a US airport by name and show or print its coordinates on the FS5\n"
    "grid, its elevation and its runways.\n"
    "\n"
    "Start it in the folder that holds the airport files USA.LUP, EAST.APD and\n"
    "WEST.APD (the APD folder of an installation, or one made by airportdb).\n"
    "Type the start of a name, move with Up and Down, choose Show-Info,\n"
    "Print-Info or Quit with Left and Right, and press Enter.\n"
    "\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n"
    "\n"
    "Environment: DOSPRN names where printed reports go (a file, or |command;\n"
    "default PRN.TXT in the current folder, PRINTER.TXT on Windows);\n"
    "DOSDRIVE_A ... DOSDRIVE_Z give each DOS drive its host folder; NO_COLOR\n"
    "draws without colours.\n"
    "\n"
    "Exit status: 0 after Quit and when an airport file cannot be opened, 1 when\n"
    "the printer cannot be opened or there is no usable terminal, 130 for\n"
    "Ctrl-C or the end of input, 128 + N for signal N.\n"
    "\n"
    "Full documentation: man orvale-tavo\n" ORVALE_BUG_REPORT_LINE;

// ORVALE_VERSION has to be a string literal, because it is joined to its neighbours at compile
// time.
constexpr const char kVersion[] =
    "orvale-tavo (Orvale) " ORVALE_VERSION
    "\n"
    "The airport reference of the Orvale USA scenery, Tavo v1.0 of its DOS original.\n";

}  // namespace

int main(int argc, char** argv) {
  // The result is empty when neither option was given; otherwise it holds the exit status. Asking
  // before the boot means that help needs no usable terminal.
  if (auto status = common::answer_help_or_version(argc, argv, kHelp, kVersion)) return *status;
  platform::boot({});
  platform::use_terminal_frontend();
  return reference::tavo_main(argc, argv);
}
