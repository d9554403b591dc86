#pragma once
// The installer's entry and its single exit, with the state that the start
// sets up for the later steps.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace installer {

// The index of the final message.
enum ExitCode : int {
  kExitComplete = 0,
  kExitAborted = 1,
  // An installation disk cannot be read, and also FS5.USA or FS5.INI
  // cannot be opened for the configuration update: both end with "Error
  // reading installation disk".
  kExitDiskError = 4,
  kExitDirectoryError = 5,
  kExitConfigurationKept = 7,  // FS5.INI could not be put back; the text names where it is
  kExitUnpackError = 8,
  kExitMemoryError = 9,
  kExitCopyError = 10,
};

// Message format strings by ExitCode; unused codes keep empty slots.
constexpr int kExitMessageCount = 11;
extern const char* const exit_messages[kExitMessageCount];

constexpr size_t kStartDirBytes = 80;
constexpr size_t kReadBufferBytes = 4096;
constexpr size_t kWorkBufferBytes = 1024;

// The drive (1 for A:) and full directory path the installer was started in.
extern int16_t start_drive;
extern char start_dir[kStartDirBytes];
// The disk set's read buffer and the buffer of path tests and plain copies.
extern uint8_t* read_buffer;
extern uint8_t* work_buffer;

// Runs the installer with its command line and returns the exit status.
int install_main(int argc, char** argv);

// Clears the screen, returns to the start drive and directory, prints the
// code's message (text fills its "%s") and ends the process: status 1 when
// any system call of the run has failed, else 0.
[[noreturn]] void finish(ExitCode code, const char* text);

// The installer's heap buffers come from here; nullptr when memory is short.
void* allocate_buffer(size_t bytes);
// For tests: makes allocate_buffer fail when the predicate says so (none:
// never). Not reset by install_main.
void set_allocation_fault(std::function<bool(size_t bytes)> fault);

}  // namespace installer
