#pragma once
// Host files that are what they claim to be. A file the programs read as
// data is opened without blocking and used only when it is a regular file;
// a file they create or replace is made without following a link at its own
// name (a link there is replaced by a regular file, as tar does); a
// directory, device, FIFO or socket at the name is refused. Folders on the
// way are the user's business and are followed.
//
// Each call returns an open descriptor in blocking mode, or -1 with errno
// set (EISDIR, EACCES for a name that is no regular file, ENXIO for a FIFO
// with no reader, or the host's own error).
#include <string>

namespace host_files {

// For reading; a link at the name is followed.
int open_for_reading(const std::string& path);
// For writing, created when missing; emptied when truncate is set,
// otherwise written at its end (append) or from its start.
int create_or_replace(const std::string& path, bool truncate, bool append, bool readable);
// A new file at a free name: fails with EEXIST when anything has the name,
// a link included. For writing.
int create_new(const std::string& path);
// Whether a file may be renamed over the name: nothing, a regular file or
// a link is there (a link is replaced, not followed).
bool replaceable(const std::string& path);
// The printer's file: appended to, created when missing; it may be a FIFO
// or a character device. Opening never waits for a reader.
int open_printer(const std::string& path);

}  // namespace host_files
