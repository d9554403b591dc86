#pragma once
// A sandbox for whole-program tests: a fresh temporary folder with one
// sub-folder per mapped drive, and a machine booted over them with the
// scripted front-end.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "platform/scripted_frontend.h"

namespace testing_support {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Overwrites bytes of a file from offset `at`; the file keeps its size.
void patch_file(const std::filesystem::path& path, size_t at, std::string_view bytes);

class Sandbox {
 public:
  // Drives: letter -> sub-folder name under the sandbox root ("a", "c").
  // The program starts in the folder of `start_drive`.
  explicit Sandbox(std::map<char, std::string> drives = {{'A', "a"}, {'C', "c"}}, char start_drive = 'A');
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path drive(char letter) const;  // the host folder of a drive

  // Boots the machine over the sandbox (printer: PRN.TXT under the root)
  // and installs a scripted front-end with the given keys. The returned
  // front-end stays valid until the next boot.
  platform::ScriptedFrontend& boot(std::string_view keys);
  platform::BootOptions& options() { return options_; }

  std::filesystem::path printer_file() const { return root_ / "printer.out"; }

 private:
  std::filesystem::path root_;
  std::map<char, std::string> drives_;
  char start_drive_;
  platform::BootOptions options_;
};

}  // namespace testing_support
