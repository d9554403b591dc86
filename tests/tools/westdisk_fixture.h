#pragma once
// westdisk run in-process over a sandbox: its status and what it wrote to
// standard output and standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sandbox.h"
#include "tools/westdisk_command.h"

namespace archive_testing {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline ToolRun westdisk(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.status = westdisk_main(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// What a folder holds, name to content; links as "-> TARGET", folders as
// "(folder)", FIFOs as "(fifo)".
inline std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      contents[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name] = "(folder)";
    } else if (entry.is_fifo()) {
      contents[name] = "(fifo)";
    } else {
      contents[name] = testing_support::read_file(entry.path());
    }
  }
  return contents;
}

inline std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class Westdisk : public ::testing::Test {
 protected:
  std::filesystem::path root() const { return sandbox_.root(); }
  std::filesystem::path input(const std::string& name) const { return root() / "in" / name; }

  // Writes the input files; nullopt stands for a placeholder ("-").
  std::vector<std::string> inputs(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& files) {
    std::vector<std::string> args;
    for (const auto& [name, bytes] : files) {
      if (!bytes) {
        args.push_back("-");
        continue;
      }
      testing_support::write_file(input(name), *bytes);
      args.push_back(input(name).string());
    }
    return args;
  }

  // The FILE operands of a set that the installer can install: members 0
  // and 20 to 42, member 20 WEST.SPG, placeholders at 1 to 19; then each
  // of changes put in (a file, or nullopt for a placeholder), and the table
  // cut to count entries.
  using Change = std::pair<std::string, std::optional<std::string>>;
  std::vector<std::string> installer_set(const std::map<size_t, Change>& changes = {}, size_t count = 43) {
    std::vector<Change> files;
    for (size_t i = 0; i < count; ++i) {
      if (changes.count(i)) {
        files.push_back(changes.at(i));
      } else if (i == 20) {
        files.push_back({"WEST.SPG", "scenery"});
      } else if (i == 0 || i > 20) {
        files.push_back({"FILL" + std::to_string(i) + ".DAT", "member " + std::to_string(i)});
      } else {
        files.push_back({"", std::nullopt});
      }
    }
    return inputs(files);
  }

  testing_support::Sandbox sandbox_;
};

}  // namespace archive_testing
