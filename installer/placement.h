#pragma once
// The installation steps: plain copies, target directories, the extraction
// of the packed members, the scenery file's final name and the FS5.INI
// registration of the add-on module (installer/fs5_ini.h).
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace installer {

// Runs every step in order; returns only when all have succeeded.
void install_files();

// Copies source to destination byte for byte. A source that cannot be
// opened is skipped; a destination that cannot be written ends the program.
void copy_file(const char* source, const char* destination);

// Creates every directory along path (directories that exist are passed
// over), then selects the start drive again.
void make_path(const char* path);

// Whether a directory search finds a file at path.
bool file_exists(const char* path);

// Copies in to out in blocks of the buffer's size, to the end of in or its
// first failed read; false when a block is written short.
bool copy_blocks(dos::File* in, dos::File* out, uint8_t* buffer, size_t size);

// Creates path, makes it the current drive and directory and extracts the
// members first to first + count - 1 into it.
void extract_into(const char* path, int first, int count);

}  // namespace installer
