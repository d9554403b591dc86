/*
 * Reads a folder's state into sorted containers, which compare equal whatever order the file
 * system lists the entries in.
 */
#include "tests/reliability/reliability_support.h"

#include "tests/support/sandbox.h"

namespace reliability {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  // Given an error code, the iterator starts at its end instead of throwing, so the loop is
  // skipped.
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(folder, missing)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::map<std::string, std::string> files_under(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Throws if the folder is missing, unlike names_in; empty folders leave no entry.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).generic_string()] = testing_support::read_file(entry.path());
    }
  }
  return files;
}

}  // namespace reliability
