#include "installer/placement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>

#include "installer/destinations.h"
#include "installer/disk_set.h"
#include "installer/install.h"
#include "installer/window.h"
#include "platform/dos.h"
#include "platform/letter_case.h"

namespace installer {

namespace {

constexpr size_t kPathBytes = 128;
constexpr const char* kModuleLine = "DEVICE=HOLMDRV.FSO";
constexpr size_t kModuleLineLength = 18;
constexpr int kIniLineBytes = 127;  // lines of up to 126 characters

struct PlainCopy {
  const char* source;
  const char* suffix;
  const char* message;
};
constexpr PlainCopy kFs5Copies[] = {
    {"holmdrv.fso", "\\holmdrv.fso", "Copying: holmdrv.fso"},
    {"holmdrv.cfg", "\\holmdrv.cfg", "Copying: holmdrv.cfg"},
    {"tresmap.exe", "\\tresmap.exe", "Copying: tresmap.exe"},
};

// dir followed by suffix. The destinations hold at most 79 characters, so
// every joined path fits.
void join(char (&dest)[kPathBytes], const char* dir, const char* suffix) {
  size_t dir_length = std::min(std::strlen(dir), kPathBytes - 1);
  size_t suffix_length = std::min(std::strlen(suffix), kPathBytes - 1 - dir_length);
  std::memcpy(dest, dir, dir_length);
  std::memcpy(dest + dir_length, suffix, suffix_length);
  dest[dir_length + suffix_length] = '\0';
}

// Creates each directory of path in turn, leaving its drive selected.
void create_directories(const char* path) {
  char partial[kPathBytes];
  std::snprintf(partial, sizeof partial, "%s", path);
  size_t i = 0;
  if (partial[0] != '\0' && partial[1] == ':') {
    char letter = platform::ascii_upper(partial[0]);
    dos::set_current_drive(letter - 'A' + 1);
    i = 2;
  }
  if (partial[i] == '\\') ++i;
  for (;; ++i) {
    char c = partial[i];
    if (c != '\\' && c != '\0') continue;
    partial[i] = '\0';
    if (dos::make_directory(partial) != 0 && dos::error_number() != dos::kAccessDenied) {
      finish(kExitDirectoryError, path);
    }
    partial[i] = c;
    if (c == '\0') break;
  }
}

bool file_exists(const char* path) {
  dos::FindData found;
  return dos::find_first(path, 0, &found) == 0;
}

// Reads a line as fgets does (at most size - 1 bytes, a longer line in
// pieces, the line end kept) and returns its length, 0 at the end: a zero
// byte in the line is copied like any other instead of cutting it short.
size_t read_line(dos::File* in, char* dest, size_t size) {
  size_t length = 0;
  while (length < size - 1) {
    const int c = dos::get_char(in);
    if (c == EOF) break;
    dest[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  return length;
}

bool names_module(const char* line, size_t length) {
  return length >= kModuleLineLength && std::memcmp(line, kModuleLine, kModuleLineLength) == 0;
}

// Whether the configuration at path has a line that starts with the module
// line; nullopt when it cannot be read to its end.
std::optional<bool> lists_module(const char* path) {
  dos::File* in = dos::open(path, "r");
  if (in == nullptr) return std::nullopt;
  bool listed = false;
  char line[kIniLineBytes];
  for (size_t length; (length = read_line(in, line, sizeof line)) > 0;) {
    if (names_module(line, length)) listed = true;
  }
  const bool failed = dos::has_error(in);
  dos::close(in);
  if (failed) return std::nullopt;
  return listed;
}

}  // namespace

// FS5.INI is kept as FS5.USA, then written anew from it with the module line
// added. An FS5.INI that lists the module already is left as it is, and so
// is the FS5.USA that holds the configuration from before the product.
void register_module() {
  char backup[kPathBytes];
  char ini[kPathBytes];
  join(backup, fs5_dir, "\\fs5.usa");
  join(ini, fs5_dir, "\\fs5.ini");

  // Without an FS5.INI the old backup may be the only copy of the
  // configuration left (a run that ended between the rename and the
  // rewrite): it is kept, and the new FS5.INI is made from it.
  const bool had_ini = file_exists(ini);
  if (had_ini) {
    // An FS5.INI that cannot be read is not moved aside: nothing could be
    // written in its place.
    const std::optional<bool> listed = lists_module(ini);
    if (!listed) finish(kExitDiskError, nullptr);
    if (*listed) return;
    dos::remove(backup);
    // When the rename fails, FS5.INI is still the configuration and an
    // FS5.USA that could not be deleted is an older one: writing FS5.INI
    // anew from it would lose the user's settings.
    if (dos::rename(ini, backup) != 0) finish(kExitDiskError, nullptr);
  }

  // From here on every failure leaves the configuration as it was: a new
  // FS5.INI, whole or not, goes, and the original gets its name back. When
  // even that fails, the message says where the original is.
  bool settled = false;  // nothing left to put back
  dos::File* in = nullptr;
  dos::File* out = nullptr;
  auto restore = [&]() {
    settled = true;
    // The files go first: Windows neither removes nor renames an open file.
    if (out) dos::close(out);
    if (in) dos::close(in);
    out = in = nullptr;
    if (had_ini) {
      if (file_exists(ini)) dos::remove(ini);
      return dos::rename(backup, ini) == 0;
    }
    if (file_exists(ini)) dos::remove(ini);
    return true;
  };
  auto fail_and_restore = [&](ExitCode code, const char* text) {
    if (!restore()) finish(kExitConfigurationKept, backup);
    finish(code, text);
  };
  // A signal that ends the program in the middle puts it back as well.
  struct OnSignalEnd {
    bool& settled;
    const std::function<bool()> restore;
    ~OnSignalEnd() {
      if (!settled && std::uncaught_exceptions() > 0) restore();
    }
  } on_signal_end{settled, restore};

  in = dos::open(backup, "r");
  if (in == nullptr) fail_and_restore(kExitDiskError, nullptr);
  out = dos::open(ini, "w");
  if (out == nullptr) fail_and_restore(kExitDiskError, nullptr);

  bool module_listed = false;
  bool line_open = false;  // the last line written has no line end yet
  bool written = true;
  char line[kIniLineBytes];
  for (size_t length; (length = read_line(in, line, sizeof line)) > 0;) {
    if (names_module(line, length)) module_listed = true;
    if (dos::write(line, 1, length, out) != length) written = false;
    line_open = line[length - 1] != '\n';
  }
  // The module line goes on a line of its own: joined to a last line that
  // lacks its line end, it would change that setting and not be found.
  if (!module_listed) {
    if (line_open && dos::put_text("\n", out) < 0) written = false;
    if (dos::put_text("DEVICE=HOLMDRV.FSO\n", out) < 0) written = false;
  }

  // A backup that could not be read to its end gives a short configuration
  // as surely as a failed write.
  if (dos::has_error(in)) written = false;

  // A configuration written short would leave FS5 without its settings while
  // the installation reported success.
  if (dos::close(out) != 0) written = false;
  dos::close(in);
  out = in = nullptr;
  if (!written) fail_and_restore(kExitCopyError, ini);
  settled = true;
}

void copy_file(const char* source, const char* destination) {
  dos::File* in = dos::open(source, "rb");
  if (in == nullptr) return;
  dos::File* out = dos::open(destination, "wb");
  if (out == nullptr) finish(kExitCopyError, destination);
  for (;;) {
    size_t got = dos::read(work_buffer, 1, kWorkBufferBytes, in);
    if (got > 0 && dos::write(work_buffer, 1, got, out) < got) {
      finish(kExitCopyError, destination);
    }
    if (got < kWorkBufferBytes) break;
  }
  dos::close(in);
  dos::close(out);
}

void make_path(const char* path) {
  create_directories(path);
  dos::set_current_drive(start_drive);
}

void extract_into(const char* path, int first, int count) {
  create_directories(path);
  dos::change_directory(path);
  for (int i = 0; i < count; ++i) extract_member(first + i);
}

void install_files() {
  char target[kPathBytes];
  open_progress_window(kInstallingTitle);
  for (const PlainCopy& copy : kFs5Copies) {
    join(target, fs5_dir, copy.suffix);
    window_text(copy.message, kWindowAttr, 2, 3);
    copy_file(copy.source, target);
  }

  make_path(apd_dir);
  join(target, apd_dir, "\\tavo.exe");
  window_text("Copying: tavo.exe   ", kWindowAttr, 2, 3);
  copy_file("tavo.exe", target);
  window_cursor(0, 0);
  clear_window(0x00);

  char scenery[kPathBytes];
  join(scenery, fs5_dir, "\\scenery");
  change_disk(1);
  open_disk_set();

  extract_into(scenery, 0, 1);
  clear_window(0x00);
  show_progress_window();
  extract_into(scenery, 20, 1);
  clear_window(0x00);
  show_progress_window();
  extract_into(scenery, 21, 1);
  clear_window(0x00);
  show_progress_window();
  extract_into(apd_dir, 22, 21);
  clear_window(0x00);

  char old_name[kPathBytes];
  char new_name[kPathBytes];
  join(old_name, scenery, "\\west.spg");
  join(new_name, scenery, "\\sd-west.spg");
  dos::remove(new_name);
  dos::rename(old_name, new_name);

  register_module();
}

}  // namespace installer
