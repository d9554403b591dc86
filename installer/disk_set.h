#pragma once
// The disk set: packed members stored over the numbered disk files west.01,
// west.02, ... read from the installer's start directory. Disk 1 carries the
// member table; the data areas of all disks form one byte sequence. The
// reader prompts for the disks it needs, shows a progress window and feeds
// the decoder through read_packed.
#include <cstddef>
#include <cstdint>

#include "archive/disk_set_format.h"
#include "platform/dos.h"

namespace installer {

constexpr size_t kDiskPathBytes = 30;

struct DiskSet {
  // The start directory, a backslash and "west.01"; the two digits at
  // digit_pos are rewritten with the number of the wanted disk.
  char disk_path[kDiskPathBytes] = {};
  size_t digit_pos = 0;

  dos::File* disk_file = nullptr;
  int16_t disk_number = 0;  // the disk that is open, 0 for none
  uint32_t data_size = 0;   // bytes in the current disk's data area
  uint32_t data_start = 0;  // file offset of that data area
  uint16_t member_count = 0;
  uint32_t* member_table = nullptr;
  uint32_t position = 0;  // data-area offset of the next byte the file delivers

  uint16_t buffer_left = 0;  // bytes of read_buffer not yet handed out
  const uint8_t* buffer_next = nullptr;
};
extern DiskSet disk_set;

// Closes what an earlier run left open and returns to the state at program
// load: no disk open, no member table.
void reset_disk_set();

// Builds disk_path for the first disk from the start directory. False when
// the path does not fit its buffer (start directories of more than 21
// characters, other than a drive's root).
bool build_disk_path(const char* start_dir);

// Makes disk n current, prompting for it; nothing when it is current already.
void change_disk(int16_t n);
// Reads the member table from disk 1 and makes disk 1 current.
void open_disk_set();
// Unpacks member i into the current directory.
void extract_member(int i);
// The decoder's byte source: exactly the next n bytes of the current member
// into dest; returns the first of them (0-255). Ends the installation on a
// read failure or Esc.
int read_packed(uint8_t* dest, uint16_t n);
// The progress window for the current disk and position.
void show_progress_window();

}  // namespace installer
