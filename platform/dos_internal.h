#pragma once
// What the parts of the DOS services share: the open file, the drives with
// their current directories, the error number, and path resolution. Only
// the platform's own sources include this.
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace dos {

struct File {
  FILE* host = nullptr;
  bool is_pipe = false;  // the printer piped to a command
  intptr_t command = 0;  // that command's process
  bool text = false;
  bool readable = false;
  bool writable = false;
  bool at_end = false;
  bool failed = false;
  std::string dos_path;
  std::string replacement;  // a replacement's temporary host file, "" for other files
};

constexpr int kDriveCount = 26;
constexpr uint8_t kCtrlZ = 0x1A;

struct Drive {
  std::string folder;            // host folder, "" when the drive does not exist
  std::vector<std::string> cwd;  // current directory: host names from the root
};

struct DosState {
  std::array<Drive, kDriveCount> drives;
  int current = 0;  // 0 for A:
  int error = 0;
  std::string printer;  // DOSPRN: a path, or |command
  std::set<File*> open_files;
  std::vector<intptr_t> claims;  // directories claimed by claim_directory
};

DosState& dos_state();
// Sets the error number to code; returns -1.
int fail(int code);
int error_from_host(int host_errno);
std::string join(const std::string& folder, const std::string& name);
bool is_directory(const std::string& host);

struct Resolved {
  int drive = 0;
  std::vector<std::string> parts;  // host names; the last one as given if it does not exist
  std::string host;                // the whole host path
  bool found = false;              // the last component exists (or the path is a root)
  bool is_root = false;
};

// Resolves a DOS path to a host path. Every folder on the way must exist;
// the last component need not. Sets the error number and returns false
// when the path cannot be reached.
bool resolve(const char* path, Resolved& out);

// The last name of a DOS path: "hubprep.exe" for "C:\APD\hubprep.exe".
std::string file_name_of(const std::string& dos_path);

// The printer device (dos_printer.cpp).
bool is_printer_name(const std::vector<std::string>& parts);
File* open_printer(const std::string& dos_path, bool text);

}  // namespace dos
