// A staged install of this build (cmake --install with DESTDIR), tried as a
// user would: the files it holds, every program's --help and --version, the
// man pages rendered by man(1), and orvale-tavo in a terminal on airport
// files that the installed airportdb made.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/packaging/packaging_support.h"
#include "tests/support/sandbox.h"
#include "tests/support/tmux_session.h"
#include "tests/support/text.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using testing_support::contains;
using namespace packaging_test;
using testing_support::TmuxSession;

// Installs the build once for the whole suite. The tests share that tree and put their own folders
// beside usr, not in it, so that prefix() keeps holding just what the install put there.
class StagedInstall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string folder = (fs::temp_directory_path() / "orvale-stage-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(folder.data()));
    // Set before the install runs, so that TearDownTestSuite removes the folder even when the
    // install fails.
    stage_ = new fs::path(folder);
    // DESTDIR is put in front of the prefix: a program for /usr/bin lands in usr/bin under the
    // temporary folder, and the real /usr stays as it is.
    const CommandResult installed = run("DESTDIR=" + shell_word(folder) + " " + shell_word(CMAKE_COMMAND) +
                                        " --install " + shell_word(BUILD_DIR) + " --prefix /usr");
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  }
  static void TearDownTestSuite() {
    // Null when the temporary folder could not be made.
    if (stage_) fs::remove_all(*stage_);
    delete stage_;
    stage_ = nullptr;
  }
  // The pointer is tested first because prefix() dereferences it.
  void SetUp() override { ASSERT_TRUE(stage_ && fs::exists(prefix())) << "the staged install failed"; }

  static fs::path prefix() { return *stage_ / "usr"; }
  static std::string program(const std::string& name) { return (prefix() / "bin" / name).string(); }

  static fs::path* stage_;
};

fs::path* StagedInstall::stage_ = nullptr;

TEST_F(StagedInstall, HoldsTheProgramsUnderTheirHostNamesTheirManPagesAndTheReadme) {
  std::set<std::string> found;
  // Paths are taken relative to the prefix, as in "bin/westdisk", the form that expected_files()
  // uses. Comparing whole sets reports a file too many as well as one missing.
  for (const auto& entry : fs::recursive_directory_iterator(prefix()))
    if (!entry.is_directory()) found.insert(fs::relative(entry.path(), prefix()).string());
  EXPECT_EQ(found, expected_files());
  for (const char* name : kPrograms) {
    const fs::perms perms = fs::status(program(name)).permissions();
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << name;
  }
}

TEST_F(StagedInstall, EveryProgramAnswersHelpAndVersionOnStandardOutput) {
  // Without a terminal and with TERM=dumb: a program that went for the
  // screen would end with 1 instead.
  for (const char* name : kPrograms) {
    SCOPED_TRACE(name);
    // setsid starts the program in a new session, which has no controlling terminal, so it cannot
    // reach the one the tests run in through /dev/tty. With -w it waits for the program and passes
    // on its exit status.
    const std::string start = "TERM=dumb setsid -w " + shell_word(program(name));
    const CommandResult help = run(start + " --help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(contains(help.out, "Usage:")) << help.out;
    EXPECT_TRUE(contains(help.out, name)) << help.out;

    const CommandResult version = run(start + " --version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.err, "");
    // The whole first line has to match; what follows it is left open.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), std::string(name) + " (Orvale) " ORVALE_VERSION);
  }
  // The two DOS programs follow GNU's form in full, with the installed
  // names, and their own command line stays theirs.
  for (const char* name : {"orvale-install", "orvale-tavo"}) {
    SCOPED_TRACE(name);
    const CommandResult help = run(shell_word(program(name)) + " --help");
    // rfind with position 0 can match at the very start only, so this asks whether the text begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + name, 0), 0u) << help.out;
    EXPECT_TRUE(contains(help.out, std::string("man ") + name)) << help.out;
    // Both sides are truth values: the line must appear exactly when an address for reports is
    // configured.
    EXPECT_EQ(contains(help.out, "Report bugs"), ORVALE_BUG_REPORT[0] != '\0') << help.out;
  }
  const CommandResult ver = run(shell_word(program("orvale-install")) + " VER");
  EXPECT_EQ(ver.status, 0);
  EXPECT_EQ(ver.out, "Orvale Installation Program 1.0\n");
}

TEST_F(StagedInstall, ManRendersEveryPageWithoutWarnings) {
  if (!have("man")) GTEST_SKIP() << "man is not installed (Debian: man-db)";
  for (const char* name : kPrograms) {
    SCOPED_TRACE(name);
    const fs::path page = prefix() / "share/man/man1" / (std::string(name) + ".1.gz");
    // With -l man reads this very file instead of searching for an installed page of that name.
    // The fixed locale and width keep the rendered text the same on every machine, and warnings
    // show up on standard error, which has to stay empty.
    const CommandResult shown =
        run("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + shell_word(page.string()));
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_TRUE(contains(shown.out, "NAME")) << shown.out;
    EXPECT_TRUE(contains(shown.out, "EXIT STATUS")) << shown.out;
    EXPECT_TRUE(contains(shown.out, ORVALE_VERSION)) << shown.out;
    // The footer: the version and the release date.
    EXPECT_TRUE(
        std::regex_search(shown.out, std::regex("\nOrvale " ORVALE_VERSION " +[0-9]{4}-[0-9]{2}-[0-9]{2} ")))
        << shown.out;
    // The section, too, must be there exactly when an address is configured.
    EXPECT_EQ(contains(shown.out, "BUGS"), ORVALE_BUG_REPORT[0] != '\0') << shown.out;
    if (ORVALE_BUG_REPORT[0] != '\0') {
      EXPECT_TRUE(contains(shown.out, ORVALE_BUG_REPORT)) << shown.out;
    }
  }
}

// What bash completion offers for a command line, the cursor at its end:
// the installed completion file, with bash-completion's helpers, run in
// folder.
std::set<std::string> completions(const fs::path& file, const std::string& line, const fs::path& folder) {
  // The first word names the completion file's function as well: for westdisk the script calls
  // _westdisk.
  const std::string tool = line.substr(0, line.find(' '));
  // Does by hand what bash does at a Tab: it fills the COMP_ variables and calls the function with
  // the command, the current word and the one before it. read drops a trailing blank, so an empty
  // word is added for it: "westdisk list " gives three words, the last one empty, and COMP_CWORD
  // is 2.
  const std::string script =
      "cd " + shell_word(folder.string()) +
      " && source /usr/share/bash-completion/bash_completion && source " + shell_word(file.string()) +
      " && COMP_LINE=$1 && COMP_POINT=${#COMP_LINE} && read -ra COMP_WORDS <<< \"$COMP_LINE\"; "
      "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _" +
      tool + " " + tool +
      " \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"; printf '%s\\n' \"${COMPREPLY[@]}\"";
  // After -c and the script, the next argument becomes $0 and the one after it $1, which is the
  // line to complete.
  const CommandResult result = run("bash -c " + shell_word(script) + " completion " + shell_word(line));
  std::set<std::string> offered;
  std::istringstream lines(result.out);
  // printf writes one empty line even when nothing is offered, so empty lines are dropped.
  for (std::string word; std::getline(lines, word);)
    if (!word.empty()) offered.insert(word);
  return offered;
}

TEST_F(StagedInstall, BashCompletesTheToolsCommandsOptionsAndFolders) {
  if (!fs::exists("/usr/share/bash-completion/bash_completion"))
    GTEST_SKIP() << "bash-completion is not installed (Debian: bash-completion)";
  // A folder with a folder and a file in it: where a disk set or an output
  // folder goes, only the folder is offered.
  const fs::path folder = *stage_ / "completion";
  fs::create_directories(folder / "disks");
  testing_support::write_file(folder / "notes.txt", "");
  const std::set<std::string> both = {"disks", "notes.txt"}, folders = {"disks"};
  // A line that ends in a blank asks for a new word, otherwise its last word is completed. An
  // option's value does not count as an argument: after "extract -C disks " the disk set is still
  // to come, while after "extract disks " nothing more is offered.
  const struct {
    const char* line;
    std::set<std::string> offered;
  } cases[] = {
      {"westdisk ", {"pack", "list", "extract", "check", "help", "--help", "--version"}},
      {"westdisk ch", {"check"}},
      {"westdisk pack --", {"--disk-size=", "--strict", "--verbose", "--quiet", "--help", "--version"}},
      {"westdisk list --", {"--json", "--help", "--version"}},
      {"westdisk extract --",
       {"--directory=", "--overwrite", "--keep-old", "--stdout", "--verbose", "--quiet", "--help",
        "--version"}},
      {"westdisk check --", {"--quiet", "--help", "--version"}},
      {"westdisk list ", folders},
      {"westdisk check --quiet ", folders},
      {"westdisk extract ", folders},
      {"westdisk extract disks ", {}},
      {"westdisk extract -C ", folders},
      {"westdisk extract -d disks --directory=", folders},
      {"westdisk extract --directory ", folders},
      {"westdisk extract -C disks ", folders},
      {"westdisk extract -d out disks ", {}},
      {"westdisk pack ", folders},
      {"westdisk pack --disk-size 98304 ", folders},
      {"westdisk pack out ", both},
      {"westdisk pack --disk-size=", {}},
      {"airportdb ", {"build", "find", "dump", "--help", "--version"}},
      {"airportdb find --", {"--json", "--code", "--name", "--help", "--version"}},
      {"airportdb dump --", {"--json", "--help", "--version"}},
      {"airportdb build --", {"--help", "--version"}},
      {"airportdb find ", folders},
      {"airportdb dump --json ", folders},
      {"airportdb build ", both},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string tool = std::string(c.line).substr(0, std::string(c.line).find(' '));
    const fs::path file = prefix() / "share/bash-completion/completions" / tool;
    const std::set<std::string> offered = completions(file, c.line, folder);
    EXPECT_EQ(offered, c.offered);
    // Every option offered is one that the command takes.
    const std::string line = c.line;
    // Only the lines that end in "--" ask for options; the others are done here.
    if (line.size() < 2 || line.substr(line.size() - 2) != "--") continue;
    for (std::string option : offered) {
      // An option that ends in "=" needs a value to be tried: "--disk-size=" becomes
      // "--disk-size=1".
      if (option.back() == '=') option += "1";
      // Cuts off the tool's name and the final "--". For "westdisk pack --", 16 characters with a
      // name of 8, it takes 6 characters from position 8.
      const std::string before = line.substr(tool.size(), line.size() - 2 - tool.size());  // " pack "
      // The --help at the end lets the command succeed without a disk set or files, so the status
      // tells about the option alone.
      const CommandResult taken = run(shell_word(program(tool)) + before + option + " --help");
      EXPECT_EQ(taken.status, 0) << option << ": " << taken.err;
    }
  }
}

TEST_F(StagedInstall, TavoLooksUpAnAirportInATerminal) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const fs::path apd = *stage_ / "apd";
  // The installed airportdb makes the files that orvale-tavo then reads, so the two programs are
  // tried together.
  const CommandResult built =
      run(shell_word(program("airportdb")) + " build " + shell_word(AIRPORT_FIXTURES "/airports.csv") + " " +
          shell_word(AIRPORT_FIXTURES "/runways.csv") + " " + shell_word(apd.string()));
  ASSERT_EQ(built.status, 0) << built.err;

  TmuxSession::Options options;
  // The status is kept in a variable because sleep would replace it. The second of sleep keeps the
  // session up after the program has ended, and the shell then ends with the program's own status.
  options.command = shell_word(program("orvale-tavo")) + "; status=$?; sleep 1; exit $status";
  // The program gets no path on its command line; it is started in the folder that holds the
  // airport files.
  options.working_directory = apd.string();
  auto session = std::make_unique<TmuxSession>(options);
  ASSERT_TRUE(session->started());
  // Each step waits for the screen it leads to before the next keys are sent, so that no key goes
  // to a screen that is not up yet.
  ASSERT_TRUE(session->wait_for_text("Airport Lookup")) << session->capture();
  session->send_text("denver");
  ASSERT_TRUE(session->wait_for_text("Denver International Airport")) << session->capture();
  session->send_keys({"Enter"});
  ASSERT_TRUE(session->wait_for_text("Field Elevation: 5431")) << session->capture();
  session->send_keys({"Space"});
  ASSERT_TRUE(session->wait_for_text("Airport Lookup")) << session->capture();
  session->send_keys({"Right", "Right", "Enter"});
  ASSERT_TRUE(session->wait_for_exit());
  EXPECT_EQ(session->exit_status(), 0);
  // Once the program has ended, its screen must be gone from the terminal.
  EXPECT_FALSE(contains(session->capture(), "Airport Lookup")) << session->capture();
}

}  // namespace
