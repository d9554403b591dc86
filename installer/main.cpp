/*
 * Answers the host's help and version requests, or else starts the emulated machine and hands the
 * unchanged command line to the installer. The order matters: the requests are answered before
 * anything touches the terminal, and the machine is booted before the terminal frontend is
 * attached and the installer runs.
 */
#include "common/help_version.h"
#include "installer/install.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "version.h"

namespace {

// The host's --help and --version, answered before the machine starts; every
// other command line is the installer's own.
constexpr const char kHelp[] =
    "Usage: %s [ver]\n"
    "Install the Orvale USA scenery for FS5 from the disk files west.01, west.02, ...\n"
    "in the current folder.\n"
    "\n"
    "It asks for the FS5 and APD folders as DOS paths, copies the add-on module\n"
    "and tools there, unpacks the scenery and airport files, adds\n"
    "DEVICE=HOLMDRV.FSO to FS5.INI (keeping the old file as FS5.USA) and starts\n"
    "the product's setup program hubprep.exe, through DOSBox.\n"
    "\n"
    "  ver        print the program's banner and exit\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n"
    "\n"
    "Environment: DOSDRIVE_A ... DOSDRIVE_Z give each DOS drive its host folder\n"
    "(default A: the current folder, C: the home folder, Z: /; on Windows C: the\n"
    "profile folder and no Z:); ORVALE_DOSBOX names the DOSBox command, or off;\n"
    "NO_COLOR draws without colours.\n"
    "\n"
    "Exit status: 0 when no system call of the run failed, 1 when one did or\n"
    "there is no usable terminal, 130 for Ctrl-C or the end of input, 128 + N\n"
    "for signal N.\n"
    "\n"
    "Full documentation: man orvale-install\n" ORVALE_BUG_REPORT_LINE;

// The version macro is joined to its neighbours by literal concatenation, so it must expand to a
// string literal, as must the bug report macro that ends kHelp.
constexpr const char kVersion[] =
    "orvale-install (Orvale) " ORVALE_VERSION
    "\n"
    "The installer of the Orvale USA scenery, version 1.0 of its DOS original.\n";

}  // namespace

int main(int argc, char** argv) {
  // The condition tests whether there is a status, not its value, so a successful answer with
  // status 0 also ends the program here.
  if (auto status = common::answer_help_or_version(argc, argv, kHelp, kVersion)) return *status;
  platform::boot({});
  platform::use_terminal_frontend();
  return installer::install_main(argc, argv);
}
