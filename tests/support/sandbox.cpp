/*
 * Gives each test its own temporary folder tree and boots the machine over it. The constructor
 * makes the root and the drive folders and fills the boot options; boot() then uses those options,
 * so changes made through options() count from the next boot. The destructor deletes the tree.
 */
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void patch_file(const fs::path& path, size_t at, std::string_view bytes) {
  std::string content = read_file(path);
  // A failed assertion returns from this function only: the file stays untouched and the caller
  // goes on.
  ASSERT_LE(at + bytes.size(), content.size());
  content.replace(at, bytes.size(), bytes);
  write_file(path, content);
}

Sandbox::Sandbox(std::map<char, std::string> drives, char start_drive)
    : drives_(std::move(drives)), start_drive_(start_drive) {
  // A new folder of our own: create_directory fails for a name that exists.
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "orvale-test-%08x", static_cast<unsigned>(random()));
    root_ = fs::temp_directory_path() / name;
    // False means the name is taken, so another is drawn; after 101 taken names the constructor
    // throws.
    if (fs::create_directory(root_)) break;
    if (attempt == 100)
      throw std::runtime_error("cannot make a test folder in " + root_.parent_path().string());
  }
  for (const auto& [letter, folder] : drives_) {
    fs::create_directories(root_ / folder);
    options_.drives[letter] = (root_ / folder).string();
  }
  options_.use_environment = false;
  // drive() builds on root_, so this has to follow the loop that settles it.
  options_.start_folder = drive(start_drive_).string();
  options_.printer = printer_file().string();
  options_.capture_output = true;
}

Sandbox::~Sandbox() {
  // With an error code, remove_all reports a failed deletion there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// A letter that was not mapped makes at() throw std::out_of_range.
fs::path Sandbox::drive(char letter) const { return root_ / drives_.at(letter); }

platform::ScriptedFrontend& Sandbox::boot(std::string_view keys) {
  platform::boot(options_);
  auto frontend = std::make_unique<platform::ScriptedFrontend>(keys);
  // Taken before the move, which leaves the local pointer null.
  platform::ScriptedFrontend& ref = *frontend;
  platform::set_frontend(std::move(frontend));
  return ref;
}

}  // namespace testing_support
