#include "installer/install.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "installer/destinations.h"
#include "installer/disk_set.h"
#include "installer/placement.h"
#include "installer/window.h"
#include "platform/dos.h"
#include "platform/letter_case.h"
#include "platform/machine.h"
#include "platform/waiting_call.h"

namespace installer {

const char* const exit_messages[kExitMessageCount] = {
    "Installation Complete\n",
    "Installation Aborted\n",
    "",
    "",
    "Error reading installation disk\n",
    "Error creating directory %s\n",
    "Another installation is running in %s\n",
    "",
    "Error unpacking scenery\n",
    "Memory allocation error\n",
    "Error copying %s\n",
};

int16_t start_drive;
char start_dir[kStartDirBytes];
uint8_t* read_buffer;
uint8_t* work_buffer;

namespace {

constexpr size_t kProgramPathBytes = 80;
std::function<bool(size_t)> allocation_fault;

bool is_version_word(const char* word) {
  const char* expected = "ver";
  for (; *word != '\0' && *expected != '\0'; ++word, ++expected) {
    if (platform::ascii_lower(*word) != *expected) return false;
  }
  return *word == '\0' && *expected == '\0';
}

// Every program global back to its value at program load. The heap buffers of
// an earlier run in the same process are given back first.
void reset_program_state() {
  start_drive = 0;
  std::memset(start_dir, 0, sizeof start_dir);
  std::free(read_buffer);
  std::free(work_buffer);
  read_buffer = nullptr;
  work_buffer = nullptr;
  reset_window();
  reset_destinations();
  reset_disk_set();
}

void start_follow_on_program() {
  char program[kProgramPathBytes];
  int length = std::snprintf(program, sizeof program, "%s\\hubprep.exe", apd_dir);
  // A path that does not fit is not started, as a start that failed.
  if (length < 0 || static_cast<size_t>(length) >= sizeof program) return;
  const char* const argv[] = {"hubprep.exe", nullptr};
  dos::exec(program, argv);
}

int run_installer(int argc, char** argv) {
  if (argc >= 2 && is_version_word(argv[1])) {
    platform::print("Orvale Installation Program 1.0\n");
    return 0;
  }

  // The disks are read from the start directory; one that cannot be read, or
  // that is too long for the disk path, leaves no way to find them.
  if (!dos::current_directory(start_dir, sizeof start_dir)) {
    start_dir[0] = '\0';
    finish(kExitDiskError, nullptr);
  }
  start_drive = static_cast<int16_t>(start_dir[0] - 64);
  if (!build_disk_path(start_dir)) finish(kExitDiskError, nullptr);

  read_buffer = static_cast<uint8_t*>(allocate_buffer(kReadBufferBytes));
  if (read_buffer == nullptr) finish(kExitMemoryError, nullptr);
  work_buffer = static_cast<uint8_t*>(allocate_buffer(kWorkBufferBytes));
  if (work_buffer == nullptr) finish(kExitMemoryError, nullptr);

  set_video_mode(3);
  clear_block(0x00, 0, 0, 24, 79);

  ask_destinations();
  install_files();
  start_follow_on_program();
  finish(kExitComplete, nullptr);
}

}  // namespace

void* allocate_buffer(size_t bytes) {
  if (allocation_fault && allocation_fault(bytes)) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void set_allocation_fault(std::function<bool(size_t bytes)> fault) { allocation_fault = std::move(fault); }

void finish(ExitCode code, const char* text) {
  // A terminating signal that came while a call failed ends the program as
  // the signal, not with the call's message.
  platform::end_if_signalled();
  clear_block(0x07, 0, 0, 24, 79);
  move_cursor(0, 0);
  if (start_dir[0] != '\0') {
    dos::set_current_drive(start_drive);
    dos::change_directory(start_dir);
  }
  platform::print(exit_messages[code], text != nullptr ? text : "");
  platform::exit_process(dos::error_number() != 0 ? 1 : 0);
}

int install_main(int argc, char** argv) {
  reset_program_state();
  return platform::run_program([argc, argv] { return run_installer(argc, argv); });
}

}  // namespace installer
