#pragma once
// The destination dialog: where FS5 is installed and where the product's
// tools and data go.

namespace installer {

constexpr int kDestinationBytes = 80;  // at most 79 characters and a terminator

// The two destinations as the dialog left them: full paths with a drive
// letter, a colon and a backslash.
extern char fs5_dir[kDestinationBytes];
extern char apd_dir[kDestinationBytes];

// Back to "C:\FLTSIM5" and "C:\APD", as at program load.
void reset_destinations();

// Shows the dialog until the user accepts both directories. Quit, or Esc
// while the FS5 directory is refused, ends the program (Installation Aborted).
void ask_destinations();

// Whether fs5_dir followed by "\fs5.exe" can be opened for reading.
bool fs5_dir_ok();

// Makes path (an 80-byte buffer) begin with a drive letter, a colon and a
// backslash, taking `drive` when the path names none.
void add_drive_prefix(char drive, char* path);

}  // namespace installer
