/*
 * Reads the command line of the disk set tool and sends each command to its function. The first
 * step picks the command by name; that command's words are then parsed against a table holding
 * just the options it takes, and the values are laid over a set of defaults. Requests for help or
 * the version and wrong command lines leave as exceptions, not as results, so no command goes on
 * with half-read options. The usage text, the option table and the switch that stores values must
 * be kept in step by hand.
 */
#include "tools/westdisk_command.h"

#include "tools/command_line.h"
#include "tools/westdisk_set.h"

using tool_options::HelpAsked;
using tool_options::quote;
using tool_options::UsageError;
using tool_options::VersionAsked;

namespace {

constexpr const char* kUsage =
    "Usage: westdisk COMMAND [OPTION]... ARG...\n"
    "Makes, lists, extracts and checks disk sets: the files west.01, west.02, ...\n"
    "of packed members that the installer reads.\n"
    "\n"
    "  westdisk pack [--disk-size BYTES] [--strict] [-v] OUT_DIR FILE...\n"
    "      Packs each FILE as one member, member i being the i-th FILE, under its\n"
    "      file name in the PC character set, and writes the disk set into OUT_DIR.\n"
    "      A FILE of \"-\" leaves its index to a placeholder that holds no member.\n"
    "  westdisk list [--json] DISK_DIR\n"
    "      Lists every member (index, start disk and offset, packed and unpacked\n"
    "      size, name) and a totals line.\n"
    "  westdisk extract [-C DIR] [--overwrite|--keep-old] [-v] DISK_DIR [MEMBER]...\n"
    "  westdisk extract --stdout DISK_DIR MEMBER...\n"
    "      Unpacks the chosen members, or all of them, into the current folder or\n"
    "      DIR, or writes their bytes to standard output. A MEMBER is an index\n"
    "      (digits), or a stored name without regard to case, with DOS wildcards:\n"
    "      '*.apd', 'apd??.dat'.\n"
    "  westdisk check DISK_DIR\n"
    "      Reads every member through, reports damage, and ends with a line that\n"
    "      says whether the installer can install the set.\n"
    "\n"
    "The installer unpacks members 0, 20 and 21 into FS5's scenery folder and\n"
    "members 22 to 42 into its APD folder, and renames member 20, which must be\n"
    "west.spg, to sd-west.spg; it never unpacks members 1 to 19. pack warns of a\n"
    "set that does not have this layout.\n"
    "\n"
    "Options:\n"
    "  -C, --directory=DIR    extract: unpack into DIR, which is made when missing\n"
    "  -d DIR                 extract: the same\n"
    "      --disk-size=BYTES  pack: the largest disk file (default 1457664, a 1.44 MB\n"
    "                         floppy)\n"
    "      --strict           pack: refuse names that are not DOS 8.3 names and sets\n"
    "                         that the installer cannot install, which are otherwise\n"
    "                         packed with a warning\n"
    "      --json             list: one JSON object: {\"disks\", \"members\": [{\"index\",\n"
    "                         \"placeholder\", \"disk\", \"offset\", \"packed\", \"unpacked\",\n"
    "                         \"name\", \"problem\"}], \"totals\": {\"members\",\n"
    "                         \"placeholders\", \"packed\", \"unpacked\"}, \"problems\"}\n"
    "      --overwrite        extract: replace files that exist\n"
    "      --keep-old         extract: leave files that exist, skipping their members\n"
    "  -O, --stdout           extract: write the members' bytes to standard output\n"
    "  -v, --verbose          pack, extract: name each member as it is done\n"
    "  -q, --quiet            pack, extract, check: no progress line\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Damage is reported on standard error. A progress line is shown only on a\n"
    "terminal, and only for work that takes more than a second.\n"
    "Stored names are in the PC character set (code page 437); list shows them,\n"
    "and extract creates them, as their UTF-8 text. Without --overwrite or\n"
    "--keep-old, extract changes nothing when a chosen member's file exists, and\n"
    "never replaces a file that appears while it unpacks. Each member is unpacked\n"
    "into a temporary file that takes its name only once it is whole and checked.\n"
    "\n"
    "Exit status: 0 on success, 1 when something failed or the set is damaged or\n"
    "incomplete, 2 for a wrong command line.\n";

// Codes for options without a short form. They start at 1000, beyond the range of a character, so
// they can't collide with codes such as 'h' or 'q' in the same switch.
enum OptionCode {
  kDiskSize = 1000,
  kStrict,
  kJson,
  kOverwrite,
  kKeepOld,
  kVersion,
};

// The options that a command takes, as getopt_long wants them.
struct CommandOptions {
  // Every command takes these two, so they are there before add is called.
  std::vector<option> longs = {{"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, kVersion}};
  std::string shorts = "h";

  // The null flag pointer makes getopt_long return code instead of storing it. Only the name's
  // pointer is kept, so the name must outlive the table; string literals do. has_argument rules
  // the long form alone, and short_form must say the same with its colons.
  void add(const char* name, int has_argument, int code, const char* short_form = "") {
    longs.push_back({name, has_argument, nullptr, code});
    shorts += short_form;
  }
};

// Builds the table for one command. An option that the command does not take is left out, so the
// parser meets it as unknown instead of silently ignoring it: check accepts only quiet, help and
// version, and refuses --json.
CommandOptions options_of(std::string_view command) {
  CommandOptions taken;
  if (command != "list") taken.add("quiet", no_argument, 'q', "q");
  if (command == "pack" || command == "extract") taken.add("verbose", no_argument, 'v', "v");
  if (command == "pack") {
    taken.add("disk-size", required_argument, kDiskSize);
    taken.add("strict", no_argument, kStrict);
  }
  if (command == "list") taken.add("json", no_argument, kJson);
  if (command == "extract") {
    taken.add("overwrite", no_argument, kOverwrite);
    taken.add("keep-old", no_argument, kKeepOld);
    taken.add("stdout", no_argument, 'O', "O");
    // One long name goes with two short ones, each followed by an argument. --directory and -C
    // both arrive as 'C', while -d arrives as 'd'.
    taken.add("directory", required_argument, 'C', "C:d:");
  }
  // getopt_long looks through the array until it meets an all-zero entry, so this must be the last
  // one added.
  taken.longs.push_back({nullptr, 0, nullptr, 0});
  return taken;
}

}  // namespace

namespace westdisk {

// Stores the options found in words and returns the operands. Fields whose option is absent keep
// the value the caller put there, which is how defaults survive.
std::vector<std::string> parse_command(const std::vector<std::string>& words, std::string_view command,
                                       Options& options) {
  // The parser gets bare pointers into this object, so it has to stay alive and unchanged until
  // the parse returns.
  const CommandOptions taken = options_of(command);
  return tool_options::parse(words, taken.shorts.c_str(), taken.longs.data(),
                             [&](int code, const char* argument) {
                               switch (code) {
                                 case 'h': throw HelpAsked{};
                                 case kVersion: throw VersionAsked{};
                                 case 'q': options.quiet = true; break;
                                 case 'v': options.verbose = true; break;
                                 // argument is meaningful only for options declared with
                                 // required_argument, here this one and the directory. When one is
                                 // repeated, the last value stands.
                                 case kDiskSize: options.disk_size = argument; break;
                                 case kStrict: options.strict = true; break;
                                 case kJson: options.json = true; break;
                                 case kOverwrite: options.overwrite = true; break;
                                 case kKeepOld: options.keep_old = true; break;
                                 case 'O': options.to_stdout = true; break;
                                 case 'C':
                                 case 'd': options.directory = argument; break;
                                 default: break;
                               }
                             });
}

// For commands with exactly one operand. options goes in with the defaults and comes out with the
// command's own choices, so the caller must not use it before this returns.
std::string disk_dir_operand(const std::vector<std::string>& words, std::string_view command,
                             Options& options) {
  const std::vector<std::string> operands = parse_command(words, command, options);
  if (operands.empty()) throw UsageError(std::string(command) + " needs DISK_DIR");
  if (operands.size() > 1) {
    // Names the first operand too many: for "check a b" the message quotes b.
    throw UsageError(std::string(command) + " takes one DISK_DIR; extra operand " + quote(operands[1]));
  }
  return operands[0];
}

}  // namespace westdisk

int westdisk_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool err_is_terminal) {
  westdisk::Options defaults;
  // The only default that depends on the surroundings. It travels in the options down to the
  // commands, which get them as const and change a copy.
  defaults.err_is_terminal = err_is_terminal;
  return tool_options::run_tool("westdisk", kUsage, args, out, err,
                                [&](const std::string& command, const std::vector<std::string>& rest) {
                                  // The bare word does the same as --help, by the same exception.
                                  if (command == "help") throw HelpAsked{};
                                  if (command == "pack") return westdisk::pack(rest, defaults, out, err);
                                  if (command == "list") return westdisk::list(rest, defaults, out, err);
                                  if (command == "extract")
                                    return westdisk::extract(rest, defaults, out, err);
                                  if (command == "check") return westdisk::check(rest, defaults, out, err);
                                  // Reached only when no name above matched, since each match
                                  // returns or throws.
                                  throw UsageError("unknown command " + quote(command));
                                });
}
