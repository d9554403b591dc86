#pragma once
// The installation steps: plain copies, target directories, the extraction
// of the packed members, the scenery file's final name and the FS5.INI
// registration of the add-on module.

namespace installer {

// Runs every step in order; returns only when all have succeeded.
void install_files();

// Copies source to destination byte for byte. A source that cannot be
// opened is skipped; a destination that cannot be written ends the program.
void copy_file(const char* source, const char* destination);

// Creates every directory along path (directories that exist are passed
// over), then selects the start drive again.
void make_path(const char* path);

// Keeps FS5.INI of fs5_dir as FS5.USA and writes FS5.INI anew from it,
// with the module line added unless a line already starts with it.
void register_module();

// Creates path, makes it the current drive and directory and extracts the
// members first to first + count - 1 into it.
void extract_into(const char* path, int first, int count);

}  // namespace installer
