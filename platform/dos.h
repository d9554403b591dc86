#pragma once
// DOS services over host folders: drives, paths, files, directory search,
// the printer device and program execution.
//
// Paths are DOS paths: an optional drive letter and colon, components split
// by backslashes (slashes are taken too). Each drive letter maps to a host
// folder (see platform/machine.h); `..` never climbs above a drive's root.
// Every call that fails sets the error number, which nothing resets.
//
// Any call may end the program instead of returning: a terminating signal
// that arrives while it waits on the host ends the program with that
// signal's status (platform/waiting_call.h) through platform::exit_process,
// which throws platform::ProgramEnd up to run_program. What a caller holds
// across a call is released by destructors, not by code after the call.
#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

// Error numbers as INT 21h reports them.
enum Error : int {
  kNoError = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidFormat = 11,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kLockViolation = 33,
};

// The error of the last failed call of the run, 0 if none has failed.
int error_number();

// ---- Files (the C runtime's stream calls, over DOS handles) ----

struct File;

// Modes as fopen takes them: "r", "w", "a", optionally "+", and "b" for
// binary; without "b" the file is in text mode (CR LF read as LF, Ctrl-Z ends
// the input; LF written as CR LF). The name "prn" (any case, in any folder)
// opens the printer. Returns nullptr on failure.
File* open(const char* path, const char* mode);
// 0, or -1 (EOF) when writing out or closing failed. The file is gone either way.
int close(File* file);
size_t read(void* dest, size_t size, size_t count, File* file);
size_t write(const void* src, size_t size, size_t count, File* file);
// origin: SEEK_SET, SEEK_CUR or SEEK_END. 0 on success.
int seek(File* file, long offset, int origin);
long tell(File* file);
int get_char(File* file);                          // EOF (-1) at the end or on an error
int put_char(int c, File* file);                   // the byte, or EOF
char* get_line(char* dest, int size, File* file);  // as fgets
int put_text(const char* text, File* file);        // as fputs
int print(File* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int flush(File* file);
bool at_end(File* file);
bool has_error(File* file);

// ---- Files replaced whole ----
// A file that takes the place of the one at path only once it is whole, so
// that at every moment path holds the old file or the new one. It is
// written under a temporary name in path's folder (a dot, path's name as
// given and ".tmp", which directory searches pass over), claimed afresh:
// anything already at that name makes the call fail. mode: "w" or "wb".
// A replacement that is closed instead of put in place is removed.
File* create_replacement(const char* path, const char* mode);
// Writes the replacement out and through to the disk and closes it; it
// keeps its temporary name until put_in_place. 0, or -1 (EOF): the
// replacement is removed and gone.
int write_through(File* replacement);
// Renames a replacement that write_through has closed over path: the name
// as the folder stores it, so that its letter case stays (a link there is
// replaced, a folder, FIFO or device refused); then writes the folder
// through. 0, or -1 (EOF): the replacement is removed and path left as it
// was. The replacement is gone either way.
int put_in_place(File* replacement);
// Removes what a replacement for path left behind when its run was cut
// short. 0 when nothing is left, -1 when it cannot be removed.
int remove_leftover_replacement(const char* path);

// ---- Claims on directories ----
// Claims the directory at path for this program until it ends: another
// program's claim of it fails with kLockViolation meanwhile. However the
// program ends, killed included, the claim goes with it. 0, or -1.
int claim_directory(const char* path);

// ---- Directories and names ----

int remove(const char* path);                  // 0, or -1
int rename(const char* from, const char* to);  // 0, or -1
int make_directory(const char* path);          // 0, or -1 (kAccessDenied if it exists)
int change_directory(const char* path);        // 0, or -1
int current_drive();                           // 1 for A:
int set_current_drive(int drive);              // 1 for A:; 0, or -1 for a drive with no folder
// The current directory of the current drive as a full path: "C:\" or
// "C:\SETUP". Returns false when it does not fit in size bytes.
bool current_directory(char* dest, size_t size);

// ---- Directory search ----

enum Attribute : uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolume = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
};

// The transfer area of a search: the found entry and where the search stands.
struct FindData {
  char name[13] = {};  // 8.3 name as the host stores it
  uint8_t attribute = 0;
  uint32_t size = 0;
  // Search state: the host folder, the pattern, the mask and the next entry.
  std::string folder;
  std::string pattern;
  int mask = 0;
  size_t next = 0;
};

// Pattern with DOS wildcards (* and ?), e.g. "*.APD", matched as
// platform::search_pattern_matches does. Ordinary files always
// match; directories and hidden files only when the mask asks for them.
// 0 on a match; -1 with kNoMoreFiles (or a path error) otherwise.
int find_first(const char* pattern, int attributes, FindData* found);
int find_next(FindData* found);

// ---- Programs ----

// Starts the program at path in place of the running one. Returns only when
// it cannot be started (-1, error number set).
int exec(const char* path, const char* const argv[]);

// The host path that a DOS path names, or "" when its drive has no folder or
// a folder on the way does not exist.
std::string host_path(const char* path);

}  // namespace dos
