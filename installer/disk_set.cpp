#include "installer/disk_set.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/read_key.h"
#include "installer/install.h"
#include "installer/unpack.h"
#include "installer/window.h"
#include "platform/byte_order.h"
#include "platform/keyboard.h"

namespace installer {

DiskSet disk_set;

namespace {

constexpr int kBarCells = 16;
constexpr uint8_t kFullBlock = 219;

// The last q cells of the full bar, q = position * 16 / data_size.
const char* bar_text() {
  static char bar[kBarCells + 1];
  std::memset(bar, kFullBlock, kBarCells);
  bar[kBarCells] = '\0';
  uint32_t cells = 0;
  if (disk_set.data_size != 0) {
    cells = static_cast<uint32_t>(uint64_t{disk_set.position} * kBarCells / disk_set.data_size);
  }
  if (cells > kBarCells) cells = kBarCells;
  return bar + kBarCells - cells;
}

// The data area size from a disk's first four bytes. A disk whose data area
// is empty is refused like an unreadable one: no member can be read from
// it, and reading through it would only prompt for the next disk.
uint32_t read_data_size(dos::File* file) {
  uint8_t bytes[4];
  if (dos::read(bytes, 1, sizeof bytes, file) != sizeof bytes) finish(kExitDiskError, nullptr);
  uint32_t size = platform::load_le32(bytes);
  if (size == 0) finish(kExitDiskError, nullptr);
  return size;
}

void close_disk_file() {
  if (disk_set.disk_file != nullptr) dos::close(disk_set.disk_file);
  disk_set.disk_file = nullptr;
}

// Esc ends the installation; every other key is read and ignored.
void poll_for_escape() {
  if (dos::key_waiting() && common::read_key() == common::key::kEsc) finish(kExitAborted, nullptr);
}

void refill_buffer() {
  poll_for_escape();
  if (disk_set.position == disk_set.data_size) {
    change_disk(static_cast<int16_t>(disk_set.disk_number + 1));
  }
  window_text(bar_text(), kFieldAttr, 4, 9);

  uint32_t left = disk_set.data_size - disk_set.position;
  uint32_t count = left < kReadBufferBytes ? left : static_cast<uint32_t>(kReadBufferBytes);
  if (dos::read(read_buffer, 1, count, disk_set.disk_file) < count) {
    finish(kExitDiskError, nullptr);
  }
  disk_set.position += count;
  disk_set.buffer_next = read_buffer;
  disk_set.buffer_left = static_cast<uint16_t>(count);
}

}  // namespace

void reset_disk_set() {
  // Open files belong to the machine, which a new boot resets; only the
  // table is ours to give back.
  std::free(disk_set.member_table);
  disk_set = DiskSet{};
}

bool build_disk_path(const char* start_dir) {
  size_t length = std::strlen(start_dir);
  bool has_separator = length > 0 && start_dir[length - 1] == '\\';
  int written = std::snprintf(disk_set.disk_path, sizeof disk_set.disk_path, "%s%s%s", start_dir,
                              has_separator ? "" : "\\", disk_file_name(1).c_str());
  if (written < 0 || static_cast<size_t>(written) >= sizeof disk_set.disk_path) {
    disk_set.disk_path[0] = '\0';
    return false;
  }
  disk_set.digit_pos = static_cast<size_t>(written) - 2;
  return true;
}

void change_disk(int16_t n) {
  if (n == disk_set.disk_number) return;
  // The file names and the prompt have room for two digits; other numbers
  // come only from a damaged table or a set that runs past its last disk.
  if (n < 1 || n > kMaxDisks) finish(kExitDiskError, nullptr);
  close_disk_file();

  char tens = static_cast<char>('0' + n / 10);
  char ones = static_cast<char>('0' + n % 10);
  disk_set.disk_path[disk_set.digit_pos] = tens;
  disk_set.disk_path[disk_set.digit_pos + 1] = ones;
  char prompt[] = "Insert WEST disk 01";
  prompt[17] = tens;
  prompt[18] = ones;

  clear_window(0x00);
  open_progress_window("");
  window_text(prompt, kWindowAttr, 2, 3);
  window_text("Press ENTER to continue", kWindowAttr, 4, 9);
  window_text("Press ESC to quit", kWindowAttr, 5, 9);
  window_cursor(0, 0);

  dos::File* file = nullptr;
  while (file == nullptr) {
    if (common::read_key() == common::key::kEsc) finish(kExitAborted, nullptr);
    file = dos::open(disk_set.disk_path, "rb");
  }
  disk_set.disk_file = file;
  disk_set.data_size = read_data_size(file);

  disk_set.data_start = kDiskHeaderBytes;
  disk_set.disk_number = n;
  if (n == 1) {
    disk_set.data_start = kDiskOneHeaderBytes + kEntryBytes * disk_set.member_count;
    dos::seek(file, static_cast<long>(disk_set.data_start), SEEK_SET);
  }
  disk_set.position = 0;

  clear_window(0x00);
  show_progress_window();
}

void open_disk_set() {
  close_disk_file();
  dos::File* file = dos::open(disk_set.disk_path, "rb");
  if (file == nullptr) finish(kExitDiskError, nullptr);
  disk_set.disk_file = file;

  disk_set.data_size = read_data_size(file);
  uint8_t count_bytes[2];
  if (dos::read(count_bytes, 1, sizeof count_bytes, file) != sizeof count_bytes) {
    finish(kExitDiskError, nullptr);
  }
  uint16_t count = platform::load_le16(count_bytes);

  std::free(disk_set.member_table);
  disk_set.member_table = nullptr;
  disk_set.member_count = 0;
  auto* raw = static_cast<uint8_t*>(allocate_buffer(size_t{kEntryBytes} * count));
  if (raw == nullptr) finish(kExitDiskError, nullptr);
  disk_set.member_table = reinterpret_cast<uint32_t*>(raw);
  if (dos::read(raw, kEntryBytes, count, file) != count) finish(kExitDiskError, nullptr);
  // The entries are stored little-endian; hold them as numbers.
  for (size_t i = 0; i < count; ++i) {
    disk_set.member_table[i] = platform::load_le32(raw + i * kEntryBytes);
  }
  disk_set.member_count = count;

  disk_set.disk_number = 1;
  disk_set.data_start = kDiskOneHeaderBytes + kEntryBytes * count;
}

void extract_member(int i) {
  // An index past the table, or an entry that points outside its disk's data
  // area, means a damaged disk 1.
  if (i < 0 || i >= disk_set.member_count) finish(kExitDiskError, nullptr);
  uint32_t entry = disk_set.member_table[i];
  change_disk(static_cast<int16_t>(entry_disk(entry)));
  uint32_t offset = entry_offset(entry);
  if (offset > disk_set.data_size) finish(kExitDiskError, nullptr);

  disk_set.position = offset;
  dos::seek(disk_set.disk_file, static_cast<long>(disk_set.data_start + disk_set.position), SEEK_SET);
  disk_set.buffer_left = 0;

  // The decoder takes the bytes already in read_buffer without a call each;
  // every refill still happens inside read_packed, at the byte that needs it.
  // The keyboard is looked at while the output grows too, so that Esc
  // works on a member that writes much from few stream bytes.
  if (unpack_member(read_packed, HeldBytes{&disk_set.buffer_next, &disk_set.buffer_left}, poll_for_escape) !=
      0) {
    finish(kExitUnpackError, nullptr);
  }
}

int read_packed(uint8_t* dest, uint16_t n) {
  for (uint16_t k = 0; k < n; ++k) {
    if (disk_set.buffer_left == 0) refill_buffer();
    dest[k] = *disk_set.buffer_next++;
    --disk_set.buffer_left;
  }
  return n == 0 ? 0 : dest[0];
}

void show_progress_window() {
  open_progress_window(kInstallingTitle);
  char text[] = "Installing disk 00";
  text[16] = disk_set.disk_path[disk_set.digit_pos];
  text[17] = disk_set.disk_path[disk_set.digit_pos + 1];
  window_text(text, kWindowAttr, 2, 3);
  window_text("                ", kFieldAttr, 4, 9);
  window_text(bar_text(), kFieldAttr, 4, 9);
  window_text("Press ESC to quit", kWindowAttr, 5, 9);
  window_cursor(0, 0);
}

}  // namespace installer
