#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/dosbox.h"
#include "platform/host_files.h"
#include "platform/machine.h"
#include "platform/machine_internal.h"
#include "platform/waiting_call.h"

namespace fs = std::filesystem;

namespace platform {
void boot_dos(const BootOptions& options);
}

namespace dos {

struct File {
  FILE* host = nullptr;
  bool is_pipe = false;  // the printer piped to a command
  bool text = false;
  bool readable = false;
  bool writable = false;
  bool at_end = false;
  bool failed = false;
  std::string dos_path;
};

namespace {

constexpr int kDriveCount = 26;
constexpr uint8_t kCtrlZ = 0x1A;

struct Drive {
  std::string folder;             // host folder, "" when the drive does not exist
  std::vector<std::string> cwd;   // current directory: host names from the root
};

struct DosState {
  std::array<Drive, kDriveCount> drives;
  int current = 0;  // 0 for A:
  int error = 0;
  std::string printer;  // DOSPRN: a path, or |command
  std::set<File*> open_files;
};

DosState& dos_state() {
  static DosState s;
  return s;
}

int fail(int code) {
  dos_state().error = code;
  return -1;
}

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

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool is_directory(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

// Host names in a folder, in byte order.
std::vector<std::string> list_folder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The host name in folder that a DOS name component stands for: the exact
// name if present, else the first match without regard to case.
std::optional<std::string> match_in_folder(const std::string& folder, const std::string& name) {
  if (exists(join(folder, name))) return name;
  for (const std::string& candidate : list_folder(folder))
    if (same_ignoring_case(candidate, name)) return candidate;
  return std::nullopt;
}

struct Resolved {
  int drive = 0;
  std::vector<std::string> parts;  // host names; the last one as given if it does not exist
  std::string host;                // the whole host path
  bool found = false;              // the last component exists (or the path is a root)
  bool is_root = false;
};

// Splits a DOS path into its drive and components from the drive's root,
// applying the current directory, "." and "..". False for a bad drive.
bool split_path(const char* path, int& drive, std::vector<std::string>& parts) {
  DosState& s = dos_state();
  std::string_view p = path ? path : "";
  drive = s.current;
  if (p.size() >= 2 && p[1] == ':') {
    char letter = upper(p[0]);
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A';
    p.remove_prefix(2);
  }
  if (s.drives[drive].folder.empty()) return false;
  parts.clear();
  if (p.empty() || (p[0] != '\\' && p[0] != '/')) parts = s.drives[drive].cwd;
  size_t start = 0;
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
  out.found = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::optional<std::string> name = match_in_folder(host, parts[i]);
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

bool is_printer_name(const std::vector<std::string>& parts) {
  if (parts.empty()) return false;
  std::string_view name = parts.back();
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return same_ignoring_case(name, "PRN");
}

File* open_printer(const std::string& dos_path, bool text) {
  DosState& s = dos_state();
  std::string target = s.printer;
  if (target.empty()) target = join(platform::current_host_folder(), "PRN.TXT");
  auto* file = new File;
  if (target[0] == '|') {
    file->host = ::popen(target.c_str() + 1, "w");
    file->is_pipe = true;
  } else {
    const int fd = host_files::open_printer(target);
    file->host = fd < 0 ? nullptr : ::fdopen(fd, "ab");
    if (fd >= 0 && !file->host) ::close(fd);
  }
  if (!file->host) {
    delete file;
    fail(kAccessDenied);
    return nullptr;
  }
  file->text = text;
  file->writable = true;
  file->dos_path = dos_path;
  s.open_files.insert(file);
  return file;
}

bool raw_put(File* file, uint8_t byte) {
  if (std::fputc(byte, file->host) == EOF) {
    file->failed = true;
    fail(kWriteFault);
    return false;
  }
  return true;
}

// Reads one byte as stored, EOF at the end.
int raw_get(File* file) {
  int c = std::getc(file->host);
  if (c == EOF) {
    if (std::ferror(file->host)) {
      file->failed = true;
      fail(kReadFault);
    }
    file->at_end = true;
  }
  return c;
}

// 8.3 name of a host name, or "" when it does not fit: one to eight
// characters, optionally a dot and up to three more, none of DOS's
// forbidden characters.
std::string dos_name(std::string_view host) {
  size_t dot = host.find('.');
  std::string_view base = host.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : host.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return "";
  if (ext.find('.') != std::string_view::npos) return "";
  if (dot != std::string_view::npos && ext.empty()) return "";
  for (char c : host) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x21 || u >= 0x80 || std::strchr("\"*+,/:;<=>?[\\]|", c)) {
      if (c != '.') return "";
    }
  }
  return std::string(host);
}

// The eleven characters of a name or pattern as DOS compares them: eight
// for the name and three for the extension, padded with blanks, "*" filling
// the rest of its part with "?".
std::array<char, 11> fcb_form(std::string_view text) {
  std::array<char, 11> out;
  out.fill(' ');
  size_t dot = text.rfind('.');
  if (text == "." || text == "..") dot = std::string_view::npos;
  std::string_view base = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = upper(part[i]);
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool find_from(FindData* found) {
  std::vector<std::string> names = list_folder(found->folder);
  while (found->next < names.size()) {
    const std::string& host = names[found->next++];
    const bool hidden = host[0] == '.';
    std::string name = dos_name(hidden ? std::string_view(host).substr(1) : host);
    if (name.empty() || !wildcard_match(found->pattern.c_str(), name.c_str())) continue;
    std::string full = join(found->folder, host);
    struct stat st;
    if (::stat(full.c_str(), &st) != 0) continue;
    uint8_t attribute = S_ISDIR(st.st_mode) ? kDirectory : kArchive;
    if (hidden) attribute |= kHidden;
    if (::access(full.c_str(), W_OK) != 0) attribute |= kReadOnly;
    if ((attribute & kDirectory) && !(found->mask & kDirectory)) continue;
    if ((attribute & kHidden) && !(found->mask & kHidden)) continue;
    std::snprintf(found->name, sizeof found->name, "%s", name.c_str());
    found->attribute = attribute;
    found->size = static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    return true;
  }
  return false;
}

// Whether a file is a program the host runs itself (an ELF binary or a
// script), as opposed to one that only DOS can load.
bool is_host_program(const std::string& host) {
  if (::access(host.c_str(), X_OK) != 0) return false;
  const int fd = host_files::open_for_reading(host);
  if (fd < 0) return false;
  unsigned char magic[4] = {};
  const ssize_t n = ::read(fd, magic, 4);
  ::close(fd);
  if (n >= 2 && magic[0] == '#' && magic[1] == '!') return true;
  return n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

}  // namespace

int error_number() { return dos_state().error; }

// ---- Files ----

File* open(const char* path, const char* mode) {
  platform::WaitingCall waiting;
  const std::string dos_path = path ? path : "";
  const std::string m = mode ? mode : "";
  const bool text = m.find('b') == std::string::npos;
  const bool plus = m.find('+') != std::string::npos;
  const char kind = m.empty() ? 'r' : m[0];
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    fail(kInvalidFunction);
    return nullptr;
  }
  Resolved where;
  if (!resolve(path, where)) return nullptr;
  if (is_printer_name(where.parts)) return open_printer(dos_path, text);
  const bool creating = kind != 'r';
  if (platform::internal::inject_fault(creating ? platform::FileOp::kCreate
                                                : platform::FileOp::kOpen,
                                       dos_path)) {
    fail(creating ? kAccessDenied : kFileNotFound);
    return nullptr;
  }
  if (where.is_root || (where.found && is_directory(where.host))) {
    fail(kAccessDenied);
    return nullptr;
  }
  if (kind == 'r' && !where.found) {
    fail(kFileNotFound);
    return nullptr;
  }
  std::string host_mode(1, kind);
  if (plus) host_mode += '+';
  host_mode += 'b';
  const int fd = kind == 'r' && !plus ? host_files::open_for_reading(where.host)
                                      : host_files::create_or_replace(where.host, kind == 'w', kind == 'a', plus);
  FILE* host = fd < 0 ? nullptr : ::fdopen(fd, host_mode.c_str());
  if (!host) {
    fail(error_from_host(errno));
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  auto* file = new File;
  file->host = host;
  file->text = text;
  file->readable = kind == 'r' || plus;
  file->writable = kind != 'r' || plus;
  file->dos_path = dos_path;
  dos_state().open_files.insert(file);
  return file;
}

int close(File* file) {
  // Files are closed on the way out as well: a signal then changes nothing.
  platform::WaitingCall waiting(false);
  if (!file) return fail(kInvalidHandle);
  dos_state().open_files.erase(file);
  bool ok = !file->failed;
  if (file->writable && platform::internal::inject_fault(platform::FileOp::kClose, file->dos_path))
    ok = false;
  if (file->is_pipe) {
    if (::pclose(file->host) == -1) ok = false;
  } else if (std::fclose(file->host) != 0) {
    ok = false;
  }
  delete file;
  if (!ok) return fail(kWriteFault), EOF;
  return 0;
}

int get_char(File* file) {
  platform::WaitingCall waiting;
  if (!file || !file->readable) return fail(kInvalidHandle), EOF;
  if (file->at_end) return EOF;
  if (platform::internal::inject_fault(platform::FileOp::kRead, file->dos_path)) {
    file->failed = true;
    file->at_end = true;
    return fail(kReadFault), EOF;
  }
  int c = raw_get(file);
  if (!file->text || c == EOF) return c;
  if (c == kCtrlZ) {
    file->at_end = true;  // Ctrl-Z ends a text file
    return EOF;
  }
  if (c == '\r') {
    int next = std::getc(file->host);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file->host);
  }
  return c;
}

size_t read(void* dest, size_t size, size_t count, File* file) {
  platform::WaitingCall waiting;
  if (!file || !file->readable) return fail(kInvalidHandle), 0;
  const size_t total = size * count;
  if (total == 0 || file->at_end) return 0;
  auto* out = static_cast<uint8_t*>(dest);
  size_t done = 0;
  if (!file->text) {
    if (platform::internal::inject_fault(platform::FileOp::kRead, file->dos_path)) {
      file->failed = true;
      return fail(kReadFault), 0;
    }
    done = std::fread(out, 1, total, file->host);
    if (done < total) {
      file->at_end = true;
      if (std::ferror(file->host)) {
        file->failed = true;
        fail(kReadFault);
      }
    }
  } else {
    while (done < total) {
      int c = get_char(file);
      if (c == EOF) break;
      out[done++] = static_cast<uint8_t>(c);
    }
  }
  return done / size;
}

int put_char(int c, File* file) {
  platform::WaitingCall waiting;
  if (!file || !file->writable) return fail(kInvalidHandle), EOF;
  if (platform::internal::inject_fault(platform::FileOp::kWrite, file->dos_path)) {
    file->failed = true;
    return fail(kWriteFault), EOF;
  }
  const uint8_t byte = static_cast<uint8_t>(c);
  if (file->text && byte == '\n' && !raw_put(file, '\r')) return EOF;
  if (!raw_put(file, byte)) return EOF;
  return byte;
}

size_t write(const void* src, size_t size, size_t count, File* file) {
  platform::WaitingCall waiting;
  if (!file || !file->writable) return fail(kInvalidHandle), 0;
  const size_t total = size * count;
  if (total == 0) return 0;
  if (platform::internal::inject_fault(platform::FileOp::kWrite, file->dos_path)) {
    file->failed = true;
    return fail(kWriteFault), 0;
  }
  const auto* in = static_cast<const uint8_t*>(src);
  size_t done = 0;
  if (!file->text) {
    done = std::fwrite(in, 1, total, file->host);
    if (done < total) {
      file->failed = true;
      fail(kWriteFault);
    }
  } else {
    for (; done < total; ++done) {
      if (in[done] == '\n' && !raw_put(file, '\r')) break;
      if (!raw_put(file, in[done])) break;
    }
  }
  return done / size;
}

int seek(File* file, long offset, int origin) {
  platform::WaitingCall waiting;
  if (!file || file->is_pipe) return fail(kInvalidHandle);
  if (std::fseek(file->host, offset, origin) != 0) return fail(kInvalidFunction);
  file->at_end = false;
  return 0;
}

long tell(File* file) {
  if (!file || file->is_pipe) return fail(kInvalidHandle);
  return std::ftell(file->host);
}

char* get_line(char* dest, int size, File* file) {
  if (!dest || size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = get_char(file);
    if (c == EOF) break;
    dest[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  dest[n] = '\0';
  return n == 0 ? nullptr : dest;
}

int put_text(const char* text, File* file) {
  const size_t length = std::strlen(text);
  return write(text, 1, length, file) == length ? 0 : EOF;
}

int print(File* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return -1;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<size_t>(length));
  return static_cast<int>(write(text.data(), 1, text.size(), file));
}

int flush(File* file) {
  if (!file) return fail(kInvalidHandle);
  if (std::fflush(file->host) != 0) {
    file->failed = true;
    return fail(kWriteFault);
  }
  return 0;
}

bool at_end(File* file) { return file && file->at_end; }
bool has_error(File* file) { return file && file->failed; }

// ---- Directories and names ----

int remove(const char* path) {
  platform::WaitingCall waiting;
  Resolved where;
  if (!resolve(path, where)) return -1;
  if (!where.found) return fail(kFileNotFound);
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
  if (source.drive != target.drive) return fail(kNotSameDevice);
  if (target.found) return fail(kAccessDenied);
  if (platform::internal::inject_fault(platform::FileOp::kRename, from)) return fail(kAccessDenied);
  if (::rename(source.host.c_str(), target.host.c_str()) != 0) return fail(error_from_host(errno));
  return 0;
}

int make_directory(const char* path) {
  platform::WaitingCall waiting;
  Resolved where;
  if (!resolve(path, where)) return -1;
  if (where.is_root || where.found) return fail(kAccessDenied);
  if (platform::internal::inject_fault(platform::FileOp::kMakeDirectory, path))
    return fail(kPathNotFound);
  if (::mkdir(where.host.c_str(), 0777) != 0) {
    // A folder the host will not create is not "there already": DOS says
    // path not found for a directory it cannot make.
    return fail(errno == EEXIST ? kAccessDenied : kPathNotFound);
  }
  return 0;
}

int change_directory(const char* path) {
  Resolved where;
  if (!resolve(path, where)) return -1;
  if (!where.found || !is_directory(where.host)) return fail(kPathNotFound);
  dos_state().drives[where.drive].cwd = where.parts;
  return 0;
}

int current_drive() { return dos_state().current + 1; }

int set_current_drive(int drive) {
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
  if (!dest || text.size() + 1 > size) {
    fail(kInvalidFunction);
    return false;
  }
  std::memcpy(dest, text.c_str(), text.size() + 1);
  return true;
}

// ---- Directory search ----

bool wildcard_match(const char* pattern, const char* name) {
  const std::array<char, 11> p = fcb_form(pattern);
  const std::array<char, 11> n = fcb_form(name);
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

int find_first(const char* pattern, int attributes, FindData* found) {
  platform::WaitingCall waiting;
  if (!found) return fail(kInvalidFunction);
  std::string_view text = pattern ? pattern : "";
  size_t cut = text.find_last_of("\\/:");
  std::string folder_part(cut == std::string_view::npos ? "" : text.substr(0, cut + 1));
  std::string name_part(cut == std::string_view::npos ? text : text.substr(cut + 1));
  if (folder_part.empty()) folder_part = ".";
  Resolved where;
  if (!resolve(folder_part.c_str(), where)) return -1;
  if (!where.found || !is_directory(where.host)) return fail(kPathNotFound);
  found->folder = where.host;
  found->pattern = name_part.empty() ? "*.*" : name_part;
  found->mask = attributes;
  found->next = 0;
  return find_next(found);
}

int find_next(FindData* found) {
  platform::WaitingCall waiting;
  if (!found || found->folder.empty()) return fail(kNoMoreFiles);
  if (!find_from(found)) return fail(kNoMoreFiles);
  return 0;
}

// ---- Programs ----

int exec(const char* path, const char* const argv[]) {
  Resolved where;
  if (!resolve(path, where)) return -1;
  if (!where.found || is_directory(where.host)) return fail(kFileNotFound);
  platform::ExecRequest request;
  request.dos_path = path;
  request.host_path = where.host;
  request.host_folder = platform::current_host_folder();
  for (int i = 0; argv && argv[i]; ++i) request.argv.emplace_back(argv[i]);
  request.dos_program = !is_host_program(where.host);
  const platform::ExecHandler& handler = platform::internal::exec_handler();
  bool started;
  if (handler) {
    started = handler(request);
  } else if (platform::internal::output_captured()) {
    started = false;  // a test machine never replaces the test process
  } else {
    started = platform::default_exec(request);
  }
  if (started) platform::exit_process(0, platform::EndReason::kExec);
  return fail(request.dos_program ? kInvalidFormat : kFileNotFound);
}

std::string host_path(const char* path) {
  Resolved where;
  const int saved = dos_state().error;
  bool ok = resolve(path, where);
  dos_state().error = saved;  // asking is not a DOS call
  return ok ? where.host : std::string();
}

}  // namespace dos

namespace platform {

bool default_exec(const ExecRequest& request) {
  if (request.dos_program) return exec_in_dosbox(request);
  if (::access(request.host_path.c_str(), X_OK) != 0) return false;
  internal::release_terminal();
  if (::chdir(request.host_folder.c_str()) != 0) return false;
  std::vector<char*> args;
  for (const std::string& arg : request.argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(request.host_path.c_str(), args.data());
  return false;
}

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

namespace {

std::string normal_folder(const std::string& folder) {
  std::error_code ignored;
  fs::path p = fs::weakly_canonical(fs::absolute(folder, ignored), ignored);
  std::string text = p.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

void boot_dos(const BootOptions& options) {
  auto& s = dos::dos_state();
  s = {};
  std::string start = options.start_folder;
  if (start.empty()) {
    char buffer[4096];
    start = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
  }
  start = normal_folder(start);
  for (int i = 0; i < dos::kDriveCount; ++i) {
    const char letter = static_cast<char>('A' + i);
    std::string folder;
    if (auto it = options.drives.find(letter); it != options.drives.end()) {
      folder = it->second;
    } else if (options.use_environment) {
      std::string name = std::string("DOSDRIVE_") + letter;
      if (const char* value = std::getenv(name.c_str())) folder = value;
    }
    if (folder.empty() && options.drives.find(letter) == options.drives.end()) {
      if (letter == 'A') folder = start;
      if (letter == 'C' && options.use_environment) {
        if (const char* home = std::getenv("HOME")) folder = home;
      }
      if (letter == 'Z' && options.use_environment) folder = "/";
    }
    if (!folder.empty()) s.drives[i].folder = normal_folder(folder);
  }
  // Start on the first drive whose folder holds the start folder.
  s.current = 0;
  for (int i = 0; i < dos::kDriveCount; ++i) {
    const std::string& folder = s.drives[i].folder;
    if (folder.empty()) continue;
    fs::path relative = fs::path(start).lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") continue;
    s.current = i;
    for (const auto& part : relative)
      if (part != ".") s.drives[i].cwd.push_back(part.string());
    break;
  }
  s.printer = options.printer;
  if (s.printer.empty() && options.use_environment) {
    if (const char* value = std::getenv("DOSPRN")) s.printer = value;
  }
}

namespace internal {

void close_all_files() {
  auto& files = dos::dos_state().open_files;
  while (!files.empty()) dos::close(*files.begin());
}

}  // namespace internal

}  // namespace platform
