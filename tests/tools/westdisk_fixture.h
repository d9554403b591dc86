#pragma once
// westdisk run in-process over a sandbox: its status and what it wrote to
// standard output and standard error.
#include <gtest/gtest.h>

#include <filesystem>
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

inline std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class Westdisk : public ::testing::Test {
 protected:
  std::filesystem::path root() const { return sandbox_.root(); }
  std::filesystem::path input(const std::string& name) const { return root() / "in" / name; }

  // Writes the input files; nullopt stands for a placeholder ("-").
  std::vector<std::string> inputs(const std::vector<std::pair<std::string, std::optional<std::string>>>& files) {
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

  testing_support::Sandbox sandbox_;
};

}  // namespace archive_testing
