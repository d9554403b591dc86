// DOS drives, path resolution and the calls on directories and names.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dos_names.h"
#include "platform/letter_case.h"
#include "platform/machine.h"
#include "platform/machine_internal.h"
#include "platform/waiting_call.h"

namespace dos {

// One state for the whole process, built on first use; the drives, their current directories and
// the last error are shared through it.
DosState& dos_state() {
  static DosState s;
  return s;
}

// The constant -1 lets an int call end with "return fail(code)"; bool calls ignore it and return
// false themselves.
int fail(int code) {
  dos_state().error = code;
  return -1;
}

// Host errors without a case of their own, EACCES and EEXIST among them, come out as
// kAccessDenied.
int error_from_host(int host_errno) {
  switch (host_errno) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case ENOSPC: return kWriteFault;
    case EIO: return kGeneralFailure;
    default: return kAccessDenied;
  }
}

std::string join(const std::string& folder, const std::string& name) {
  return platform::host::join(folder, name);
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
// does not.
bool is_directory(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Splits a DOS path into its drive and components from the drive's root,
// applying the current directory, "." and "..". False for a bad drive.
bool split_path(const char* path, int& drive, std::vector<std::string>& parts) {
  DosState& s = dos_state();
  std::string_view p = path ? path : "";
  drive = s.current;
  if (p.size() >= 2 && p[1] == ':') {
    char letter = platform::ascii_upper(p[0]);
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A';
    p.remove_prefix(2);
  }
  if (s.drives[drive].folder.empty()) return false;
  parts.clear();
  // Each drive keeps its own current directory: C:NEW starts from that of C: even while another
  // drive is current, and C:\NEW starts from the root. With APD\OLD current, ..\NEW drops OLD and
  // leaves APD, NEW.
  if (p.empty() || (p[0] != '\\' && p[0] != '/')) parts = s.drives[drive].cwd;
  size_t start = 0;
  // The pass that reaches the end of the text sets start to size + 1, which ends the loop. Empty
  // pieces are skipped, so doubled or trailing separators change nothing.
  while (start <= p.size()) {
    size_t end = p.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = p.size();
    std::string_view part = p.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // never above the drive's root
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

// Resolves a DOS path to a host path. Every folder on the way must exist;
// the last component need not. Sets the error number and returns false
// when the path cannot be reached.
bool resolve(const char* path, Resolved& out) {
  std::vector<std::string> parts;
  if (!split_path(path, out.drive, parts)) {
    fail(kPathNotFound);
    return false;
  }
  std::string host = dos_state().drives[out.drive].folder;
  out.parts.clear();
  out.is_root = parts.empty();
  // A root has no components, so the loop below does not run and this value stands.
  out.found = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // host holds the folder matched so far, so each name is looked up inside the one before it.
    // For C:\apd\new.txt with a host folder APD and no such file in it, parts ends as APD, new.txt
    // and found as false.
    std::optional<std::string> name = platform::match_dos_name(host, parts[i]);
    if (!last && (!name || !is_directory(join(host, *name)))) {
      fail(kPathNotFound);
      return false;
    }
    if (last && !name) {
      out.found = false;
      name = parts[i];
    }
    host = join(host, *name);
    out.parts.push_back(*name);
  }
  out.host = host;
  return true;
}

int error_number() { return dos_state().error; }

// ---- Directories and names ----

int remove(const char* path) {
  platform::WaitingCall waiting;
  Resolved where;
  if (!resolve(path, where)) return -1;
  if (!where.found) return fail(kFileNotFound);
  // Directories are refused before the host is asked, so the error for them does not depend on
  // what unlink reports.
  if (where.is_root || is_directory(where.host)) return fail(kAccessDenied);
  if (platform::internal::inject_fault(platform::FileOp::kRemove, path)) return fail(kAccessDenied);
  if (::unlink(where.host.c_str()) != 0) return fail(error_from_host(errno));
  return 0;
}

int rename(const char* from, const char* to) {
  platform::WaitingCall waiting;
  Resolved source, target;
  if (!resolve(from, source)) return -1;
  if (!source.found || source.is_root) return fail(kFileNotFound);
  if (!resolve(to, target)) return -1;
  // Drive letters are compared, not host file systems: two letters count as different devices even
  // if their folders share a disk.
  if (source.drive != target.drive) return fail(kNotSameDevice);
  // The host's rename would replace an existing file, so a target that is found is refused first.
  // Because resolve ignores letter case, README.TXT is refused when readme.txt is there.
  if (target.found || (!target.parts.empty() && platform::host::is_device_name(target.parts.back())))
    return fail(kAccessDenied);
  if (platform::internal::inject_fault(platform::FileOp::kRename, from)) return fail(kAccessDenied);
  if (::rename(source.host.c_str(), target.host.c_str()) != 0) return fail(error_from_host(errno));
  return 0;
}

int make_directory(const char* path) {
  platform::WaitingCall waiting;
  Resolved where;
  if (!resolve(path, where)) return -1;
  // Another program may create the name after this check; the EEXIST case below then gives the
  // same kAccessDenied.
  if (where.is_root || where.found) return fail(kAccessDenied);
  if (platform::internal::inject_fault(platform::FileOp::kMakeDirectory, path)) return fail(kPathNotFound);
  if (const int host_error = platform::host::make_folder(where.host); host_error != 0) {
    // A folder the host will not create is not "there already": DOS says
    // path not found for a directory it cannot make.
    return fail(host_error == EEXIST ? kAccessDenied : kPathNotFound);
  }
  return 0;
}

int change_directory(const char* path) {
  Resolved where;
  if (!resolve(path, where)) return -1;
  if (!where.found || !is_directory(where.host)) return fail(kPathNotFound);
  // The names are kept as the host stores them, so current_host_folder can join them without
  // matching again. Only the drive named in the path is affected: changing to D:\APD while C: is
  // current leaves C: current.
  dos_state().drives[where.drive].cwd = where.parts;
  return 0;
}

int current_drive() { return dos_state().current + 1; }

int set_current_drive(int drive) {
  // The range test comes first, so that drive - 1 is a valid index when the folder is looked at.
  if (drive < 1 || drive > kDriveCount || dos_state().drives[drive - 1].folder.empty())
    return fail(kInvalidDrive);
  dos_state().current = drive - 1;
  return 0;
}

bool current_directory(char* dest, size_t size) {
  const DosState& s = dos_state();
  std::string text;
  text += static_cast<char>('A' + s.current);
  text += ":\\";
  const auto& cwd = s.drives[s.current].cwd;
  for (size_t i = 0; i < cwd.size(); ++i) {
    if (i) text += '\\';
    text += cwd[i];
  }
  // The extra byte is the terminating zero: C:\SETUP has 8 characters and needs a size of 9. On
  // failure dest is left untouched.
  if (!dest || text.size() + 1 > size) {
    fail(kInvalidFunction);
    return false;
  }
  std::memcpy(dest, text.c_str(), text.size() + 1);
  return true;
}

std::string host_path(const char* path) {
  Resolved where;
  const int saved = dos_state().error;
  // A last component that does not exist still resolves, so the name of a file yet to be created
  // gets a host path too.
  bool ok = resolve(path, where);
  dos_state().error = saved;  // asking is not a DOS call
  return ok ? where.host : std::string();
}

}  // namespace dos

namespace platform {

// Drives count from 1 here, as in set_current_drive, while the array and DosState::current count
// from 0.
std::string drive_folder(int drive) {
  if (drive < 1 || drive > dos::kDriveCount) return "";
  return dos::dos_state().drives[drive - 1].folder;
}

std::string current_host_folder() {
  const auto& s = dos::dos_state();
  std::string host = s.drives[s.current].folder;
  for (const std::string& part : s.drives[s.current].cwd) host = dos::join(host, part);
  return host;
}

}  // namespace platform
