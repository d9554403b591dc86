#include "installer/placement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "installer/destinations.h"
#include "installer/disk_set.h"
#include "installer/fs5_ini.h"
#include "installer/install.h"
#include "installer/window.h"
#include "platform/dos.h"
#include "platform/letter_case.h"

namespace installer {

namespace {

constexpr size_t kPathBytes = 128;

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

}  // namespace

bool file_exists(const char* path) {
  dos::FindData found;
  return dos::find_first(path, 0, &found) == 0;
}

bool copy_blocks(dos::File* in, dos::File* out, uint8_t* buffer, size_t size) {
  for (;;) {
    size_t got = dos::read(buffer, 1, size, in);
    if (got > 0 && dos::write(buffer, 1, got, out) < got) return false;
    if (got < size) return true;
  }
}

void copy_file(const char* source, const char* destination) {
  dos::File* in = dos::open(source, "rb");
  if (in == nullptr) return;
  dos::File* out = dos::open(destination, "wb");
  if (out == nullptr) finish(kExitCopyError, destination);
  if (!copy_blocks(in, out, work_buffer, kWorkBufferBytes)) finish(kExitCopyError, destination);
  dos::close(in);
  // The last blocks reach the disk only when the file is closed: a full
  // disk may show no sooner.
  if (dos::close(out) != 0) finish(kExitCopyError, destination);
}

void make_path(const char* path) {
  create_directories(path);
  dos::set_current_drive(start_drive);
}

void extract_into(const char* path, int first, int count) {
  create_directories(path);
  // A file with the directory's name counts as a directory that exists
  // already; the members must still go nowhere else.
  if (dos::change_directory(path) != 0) finish(kExitDirectoryError, path);
  for (int i = 0; i < count; ++i) extract_member(first + i);
}

void install_files() {
  // One installer at a time in an FS5 folder: two would take each other's
  // half-made files for the user's.
  if (dos::claim_directory(fs5_dir) != 0 && dos::error_number() == dos::kLockViolation) {
    finish(kExitBusy, fs5_dir);
  }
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
  // Without a west.spg there is nothing to name. One that cannot take its
  // name would leave FS5 without its scenery file while the installation
  // was reported complete.
  dos::remove(new_name);
  if (dos::rename(old_name, new_name) != 0 && file_exists(old_name)) finish(kExitUnpackError, nullptr);

  register_module();
}

}  // namespace installer
