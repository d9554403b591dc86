/*
 * Runs install or tavo inside this process on a scripted machine, copies the video state at the
 * requested moments and writes the copies once the program has ended. The command line is checked
 * and the fonts are loaded before anything is started, so mistakes there cost no run. While the
 * program runs, frontend callbacks store screens in a list of shots that belongs to the caller,
 * and the frontend is replaced before that list can go away. A shot left without a screen is a
 * failure, but the others are still written.
 */
#include "tools/screenshot/screenshot_command.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "installer/install.h"
#include "platform/machine.h"
#include "platform/scripted_frontend.h"
#include "reference/tavo.h"
#include "tools/screenshot/psf_font.h"
#include "tools/screenshot/screen_image.h"

namespace screenshot {

// run also compares the chosen fonts with this list to decide whether a load error gets the
// package hint.
const std::vector<std::string> kDefaultFonts = {
    "/usr/share/consolefonts/FullGreek-VGA16.psf.gz",
    "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
};

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: screenshot [OPTION]... PROGRAM [ARG]...\n"
    "\n"
    "Runs PROGRAM (install or tavo) in-process on a machine whose drives are\n"
    "host folders, with keys from a script, and writes its visible page as a\n"
    "PNG picture (or as text, for a FILE ending in .txt) at chosen moments.\n"
    "\n"
    "  --drive X=FOLDER   maps drive X: to FOLDER (repeatable); no other drive\n"
    "                     exists\n"
    "  --start FOLDER     the folder the program starts in (default: the\n"
    "                     current folder); its drive is the start drive\n"
    "  --keys SCRIPT      the keys, as in \"den{Down}{Enter}\": names in braces\n"
    "                     ({Enter} {Esc} {Up} {F1} {Wait N} ...), other\n"
    "                     characters as typed\n"
    "  --shot N=FILE      the screen when the program waits for a key after N\n"
    "                     keys of the script (0: before the first key)\n"
    "  --last-poll N=FILE the screen at the last key-waiting test before that\n"
    "                     wait (the install's progress window, for one)\n"
    "  --font FILE        a PSF console font (repeatable: glyphs missing from\n"
    "                     one come from the next); default:\n"
    "                     "
    "FullGreek-VGA16 and Uni2-VGA16 of console-setup-linux\n"
    "  --scale K          K x K pixels a font pixel (default 1)\n"
    "  --printer FILE     where printed bytes go (default /dev/null)\n"
    "\n"
    "Follow-on programs (install's hubprep.exe) are not started. Exit status:\n"
    "0 when every picture was written, 1 when one was not, 2 for a wrong\n"
    "command line.\n";

// One requested picture. screen stays empty until a callback fills it, and if it is still empty
// after the run, the moment never came.
struct Shot {
  size_t index = 0;
  bool last_poll = false;
  std::string file;
  std::optional<bios::VideoState> screen;  // taken while the program runs
};

struct Options {
  std::map<char, std::string> drives;
  std::string start;
  std::string keys;
  std::vector<Shot> shots;
  std::vector<std::string> fonts;
  int scale = 1;
  std::string printer = "/dev/null";
  std::vector<std::string> program;  // name and arguments
};

// A type of its own lets run answer a wrong command line with status 2, while other failures give
// 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits at the first '=', so "3=a=b.png" means 3 keys and the file "a=b.png". Either side being
// empty is refused.
Shot parse_shot(const std::string& value, bool last_poll) {
  const size_t eq = value.find('=');
  if (eq == 0 || eq == std::string::npos || eq + 1 == value.size())
    throw UsageError("a shot is N=FILE: " + value);
  Shot shot;
  try {
    size_t used = 0;
    const unsigned long index = std::stoul(value.substr(0, eq), &used);
    // stoul stops at the first character it can't use: "12x=F" uses 2 characters where eq is 3, so
    // it is refused. This exception and stoul's own for no digits or too large a number are all
    // logic_error, caught together below.
    if (used != eq) throw std::invalid_argument(value);
    shot.index = index;
  } catch (const std::logic_error&) {
    throw UsageError("not a key count: " + value.substr(0, eq));
  }
  shot.last_poll = last_poll;
  shot.file = value.substr(eq + 1);
  return shot;
}

// Reads options up to the first word that is not one; the rest belongs to the program, including
// words that begin with a dash. A repeated single-value option keeps its last value, while shots
// and fonts add up in order.
Options parse_options(const std::vector<std::string>& args) {
  Options options;
  size_t i = 0;
  // Moves i onto the value, so that the loop's own increment then steps past it.
  auto value = [&](const std::string& name) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
    return args[++i];
  };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--drive") {
      const std::string& v = value(arg);
      // Three characters are the least that can hold a letter, '=' and a folder. The cast is
      // needed because isalpha is undefined for negative char values.
      if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0])))
        throw UsageError("a drive is X=FOLDER: " + v);
      // Upper-casing makes c=... and C=... the same drive, and the later one replaces the earlier.
      options.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])))] =
          fs::absolute(v.substr(2)).string();
    } else if (arg == "--start") {
      options.start = fs::absolute(value(arg)).string();
    } else if (arg == "--keys") {
      options.keys = value(arg);
    } else if (arg == "--shot") {
      options.shots.push_back(parse_shot(value(arg), false));
    } else if (arg == "--last-poll") {
      options.shots.push_back(parse_shot(value(arg), true));
    } else if (arg == "--font") {
      options.fonts.push_back(value(arg));
    } else if (arg == "--scale") {
      const std::string& v = value(arg);
      // Exactly one digit is accepted, so "10" fails on its length and the subtraction below is
      // the whole conversion.
      if (v.size() != 1 || v[0] < '1' || v[0] > '8') throw UsageError("a scale is 1 to 8: " + v);
      options.scale = v[0] - '0';
    } else if (arg == "--printer") {
      options.printer = value(arg);
    } else if (arg == "--") {
      ++i;
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg);
    } else {
      break;
    }
  }
  options.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (options.program.empty()) throw UsageError("no program given");
  if (options.program[0] != "install" && options.program[0] != "tavo")
    throw UsageError("the program is install or tavo, not " + options.program[0]);
  if (options.shots.empty()) throw UsageError("no --shot or --last-poll given");
  if (options.fonts.empty()) options.fonts = kDefaultFonts;
  try {
    // Parsed only to find errors; the result is dropped and the frontend gets the text again. A
    // bad script thus ends with status 2 before the machine boots.
    platform::parse_key_script(options.keys);
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("bad key script: ") + e.what());
  }
  return options;
}

// Runs the program over the options' drives; fills in the shots' screens
// and returns the program's exit status.
int run_program(const Options& options, std::vector<Shot>& shots, std::string& output) {
  platform::BootOptions boot;
  boot.drives = options.drives;
  boot.use_environment = false;
  boot.start_folder = options.start.empty() ? fs::current_path().string() : options.start;
  boot.printer = options.printer;
  boot.capture_output = true;
  platform::boot(boot);
  // Every request to start another program is turned down, as the usage text promises for
  // follow-on programs.
  platform::set_exec_handler([](const platform::ExecRequest&) { return false; });

  auto frontend = std::make_unique<platform::ScriptedFrontend>(options.keys);
  // The screens of the last two keyboard calls: a wait's own call comes
  // just before on_key_wait, so the one before it is the last poll.
  struct Call {
    bios::VideoState screen;
    size_t index = 0;
    bool wait = false;
  };
  // Both callbacks work on the same two records and outlive this scope inside the frontend, so the
  // records are shared rather than held by reference.
  auto latest = std::make_shared<std::optional<Call>>();
  auto previous = std::make_shared<std::optional<Call>>();
  frontend->on_keyboard = [latest, previous](const bios::VideoState& video, size_t index) {
    *previous = std::move(*latest);
    *latest = Call{video, index, false};
  };
  // For calls poll A, poll B, wait W, latest is W and previous is B when this runs, so a last-poll
  // shot gets B. B counts only if it was no wait itself and came after the same number of keys.
  frontend->on_key_wait = [latest, previous, &shots](const bios::VideoState& video, size_t index) {
    // Marked here because the next keyboard call moves this record to previous, where it must not
    // pass for a poll.
    if (*latest) (*latest)->wait = true;
    for (Shot& shot : shots) {
      // The first match wins, and a later wait at the same count leaves a filled shot alone.
      // Several shots may share a count.
      if (shot.screen || shot.index != index) continue;
      if (!shot.last_poll)
        shot.screen = video;
      else if (*previous && !(*previous)->wait && (*previous)->index == index)
        shot.screen = (*previous)->screen;
    }
  };
  platform::set_frontend(std::move(frontend));

  std::vector<std::string> words = options.program;
  // The pointers lead into words, which must not change after this. The closing null is what a
  // main function expects after its arguments.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  const int status = words[0] == "install" ? installer::install_main(argc, argv.data())
                                           : reference::tavo_main(argc, argv.data());
  output = platform::captured_output();
  platform::set_frontend(std::make_unique<platform::NullFrontend>());  // lets go of `shots`
  return status;
}

// The length test comes first because the subtraction would wrap for a shorter text. Case matters,
// so "A.TXT" is written as a PNG.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  Options options;
  try {
    options = parse_options(args);
  } catch (const UsageError& e) {
    err << "screenshot: " << e.what() << "\nTry 'screenshot --help'.\n";
    return 2;
  }

  // Optional because the chain is built inside the try block but used long after it.
  std::optional<FontChain> fonts;
  try {
    std::vector<PsfFont> loaded;
    for (const std::string& file : options.fonts) loaded.push_back(PsfFont::load(file));
    fonts.emplace(std::move(loaded));
  } catch (const std::runtime_error& e) {
    err << "screenshot: " << e.what()
        << (options.fonts == kDefaultFonts ? " (Debian: apt-get install console-setup-linux)" : "") << "\n";
    return 1;
  }

  std::vector<Shot> shots = options.shots;
  std::string output;
  const int status = run_program(options, shots, output);
  // The program's own exit status is only printed; it has no effect on the tool's. Of the captured
  // output just the first line is shown.
  out << options.program[0] << " ended with exit status " << status;
  if (!output.empty()) out << ": " << output.substr(0, output.find('\n'));
  out << "\n";

  int result = 0;
  std::vector<uint8_t> missing;
  for (const Shot& shot : shots) {
    if (!shot.screen) {
      err << "screenshot: " << shot.file << ": the program never "
          << (shot.last_poll ? "polled the keyboard before waiting" : "waited") << " for a key after "
          << shot.index << " keys\n";
      result = 1;
      continue;
    }
    const bios::VideoState& screen = *shot.screen;
    try {
      if (ends_with(shot.file, ".txt")) {
        std::ofstream text(shot.file, std::ios::binary | std::ios::trunc);
        text << platform::page_text(screen, screen.active_page);
        // The stream's state after the flush also covers a file that could not be opened.
        if (!text.flush()) throw std::runtime_error(shot.file + ": cannot write");
      } else {
        RenderOptions render;
        render.scale = options.scale;
        // One missing list serves all pictures, so a code is reported once per run. A missing
        // glyph is a warning and leaves the exit status as it is.
        write_png(render_page(screen, screen.active_page, *fonts, render, &missing), shot.file);
      }
      out << "wrote " << shot.file << "\n";
    } catch (const std::runtime_error& e) {
      err << "screenshot: " << e.what() << "\n";
      result = 1;
    }
  }
  for (uint8_t code : missing)
    err << "screenshot: no font has a glyph for code " << static_cast<int>(code) << "; drawn as a box\n";
  return result;
}

}  // namespace screenshot
