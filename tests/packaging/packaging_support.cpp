/*
 * Runs shell commands with their two output streams caught in files of a fresh temporary folder,
 * and works out the set of files an installation must hold. The check for a tool is itself such a
 * command. Paths and names go into commands through shell_word, so that blanks and quotes in them
 * survive the shell.
 */
#include "tests/packaging/packaging_support.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/sandbox.h"

namespace packaging_test {

namespace fs = std::filesystem;

const char* const kPrograms[4] = {"orvale-install", "orvale-tavo", "westdisk", "airportdb"};

std::set<std::string> expected_files() {
  std::set<std::string> files = {"share/doc/orvale/README.md", "share/doc/orvale/copyright",
                                 "share/doc/orvale/changelog.gz"};
  for (const char* program : kPrograms) {
    files.insert(std::string("bin/") + program);
    files.insert(std::string("share/man/man1/") + program + ".1.gz");
  }
  for (const char* tool : {"westdisk", "airportdb"})
    files.insert(std::string("share/bash-completion/completions/") + tool);
  return files;
}

std::string shell_word(const std::string& text) {
  std::string word = "'";
  // A single quote cannot stand inside single quotes, so it closes the word, adds an escaped quote
  // and opens the word again: it's becomes 'it'\''s'.
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

CommandResult run(const std::string& command) {
  std::string folder = (fs::temp_directory_path() / "orvale-run-XXXXXX").string();
  if (!mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
  const fs::path out = fs::path(folder) / "out", err = fs::path(folder) / "err";
  CommandResult result;
  // The parentheses make the redirections cover the whole command, pipelines included.
  const int status =
      std::system(("(" + command + ") </dev/null >" + shell_word(out) + " 2>" + shell_word(err)).c_str());
  // A shell ended by a signal leaves the status at -1.
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = testing_support::read_file(out);
  result.err = testing_support::read_file(err);
  fs::remove_all(folder);
  return result;
}

bool have(const std::string& tool) { return run("command -v " + shell_word(tool)).status == 0; }

}  // namespace packaging_test
