#include "installer/fs5_ini.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "installer/destinations.h"
#include "installer/install.h"
#include "installer/placement.h"
#include "platform/dos.h"

namespace installer {

namespace {

constexpr size_t kPathBytes = 128;
constexpr const char* kModuleLine = "DEVICE=HOLMDRV.FSO";
constexpr size_t kModuleLineLength = 18;
constexpr int kIniLineBytes = 127;  // lines of up to 126 characters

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

// The configuration at ini, byte for byte, as a replacement for backup.
dos::File* write_backup(const char* ini, const char* backup) {
  dos::File* in = dos::open(ini, "rb");
  if (in == nullptr) finish(kExitDiskError, nullptr);
  dos::File* out = dos::create_replacement(backup, "wb");
  if (out == nullptr) finish(kExitDiskError, nullptr);
  uint8_t block[kWorkBufferBytes];
  const bool whole = copy_blocks(in, out, block, sizeof block) && !dos::has_error(in);
  dos::close(in);
  if (!whole) finish(kExitCopyError, backup);
  return out;
}

// The configuration at source with the module line added, as a
// replacement for ini.
dos::File* write_new_configuration(const char* source, const char* ini) {
  dos::File* in = dos::open(source, "r");
  if (in == nullptr) finish(kExitDiskError, nullptr);
  dos::File* out = dos::create_replacement(ini, "w");
  if (out == nullptr) finish(kExitDiskError, nullptr);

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
  // A source that could not be read to its end gives a short configuration
  // as surely as a failed write.
  if (dos::has_error(in)) written = false;
  dos::close(in);
  if (!written) finish(kExitCopyError, ini);
  return out;
}

}  // namespace

// FS5.INI and FS5.USA change only by renames of whole files, the backup
// first: a run cut short at any moment leaves FS5.INI as the configuration
// or as the new one, and the new one only once FS5.USA holds the
// configuration. An FS5.INI that lists the module already is left as it
// is, and so is the FS5.USA that holds the configuration from before the
// product.
void register_module() {
  char backup[kPathBytes];
  char ini[kPathBytes];
  std::snprintf(backup, sizeof backup, "%s\\fs5.usa", fs5_dir);
  std::snprintf(ini, sizeof ini, "%s\\fs5.ini", fs5_dir);

  // What a run cut short left is never taken for a configuration.
  dos::remove_leftover_replacement(backup);
  dos::remove_leftover_replacement(ini);

  // Without an FS5.INI the backup may be the only copy of the configuration
  // left (the user's doing, or an earlier version's run that ended between
  // its rename and its rewrite): it is kept, and FS5.INI is made from it.
  const bool had_ini = file_exists(ini);
  if (had_ini) {
    const std::optional<bool> listed = lists_module(ini);
    if (!listed) finish(kExitDiskError, nullptr);
    if (*listed) return;
  }
  // A replacement still open when the program ends is removed with its
  // other files: until the first rename a failure leaves both names as
  // they were, and after it FS5.USA holds the configuration.
  dos::File* new_backup = had_ini ? write_backup(ini, backup) : nullptr;
  dos::File* new_ini = write_new_configuration(had_ini ? ini : backup, ini);
  // Both whole on the disk before either takes its name.
  if (new_backup != nullptr && dos::write_through(new_backup) != 0) finish(kExitCopyError, backup);
  if (dos::write_through(new_ini) != 0) finish(kExitCopyError, ini);
  if (new_backup != nullptr && dos::put_in_place(new_backup) != 0) finish(kExitDiskError, nullptr);
  if (dos::put_in_place(new_ini) != 0) finish(kExitDiskError, nullptr);
}

}  // namespace installer
