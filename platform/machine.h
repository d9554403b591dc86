#pragma once
// The machine both programs run on: how it starts, how a program ends, where
// its standard output goes, and the hooks that tests use.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend.h"

namespace platform {

struct BootOptions {
  // Folder of each drive letter. With use_environment, DOSDRIVE_A ...
  // DOSDRIVE_Z fill in what is not given here, then the defaults: A: the
  // start folder, C: $HOME, Z: /.
  std::map<char, std::string> drives;
  bool use_environment = true;
  // The host folder the program is started in; "" for the process's own.
  std::string start_folder;
  // Where printed bytes go: a file path, or "|command". "" for DOSPRN from
  // the environment, else PRN.TXT (PRINTER.TXT on Windows) in the current
  // host folder.
  std::string printer;
  // Keep the program's standard output in memory (see captured_output)
  // instead of writing it to file descriptor 1.
  bool capture_output = false;
};

// Resets the whole machine: drives and current directories, open files, the
// error number, the text adapter, the keyboard, the hooks and the output.
void boot(const BootOptions& options);

// The front-end that shows the screen and supplies keys. boot() installs a
// null front-end (no screen, no keys); programs' main() installs the
// terminal, tests a scripted one.
void set_frontend(std::unique_ptr<Frontend> frontend);
Frontend& frontend();

// The program's standard output. Text is held until the program ends, so
// that it reaches the terminal after the screen has been restored; before
// the screen is first used it is written at once.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
const std::string& captured_output();
// One line on standard error about the machine itself (why a program did
// not start), held and captured as the output is, and written after it.
void print_error(const std::string& line);
const std::string& captured_errors();

// How a program ended, thrown by exit_process and caught by run_program.
enum class EndReason { kExit, kExec, kBreak, kInputEnded, kSignal };
struct ProgramEnd {
  int status = 0;
  EndReason reason = EndReason::kExit;
};

// Exit statuses of the ends that the programs do not choose themselves.
constexpr int kStatusBreak = 130;       // Ctrl-C, or SIGINT
constexpr int kStatusInputEnded = 130;  // the keyboard's input has ended
constexpr int kStatusSignalBase = 128;  // 128 + the signal number
constexpr int kStatusNoTerminal = 1;    // no terminal, or one that cannot place the cursor

// Ends the running program: restores the terminal, writes the held output,
// and unwinds to run_program.
[[noreturn]] void exit_process(int status, EndReason reason = EndReason::kExit);

// Runs a program's body in the machine and returns its exit status, whether
// the body returns or ends through exit_process. Shuts the front-end down.
int run_program(const std::function<int()>& body);
// How the last run_program ended.
ProgramEnd last_end();

// ---- Program execution ----

struct ExecRequest {
  std::string dos_path;
  std::string host_path;    // the program file
  std::string host_folder;  // the current directory, as a host folder
  std::vector<std::string> argv;
  bool dos_program = false;  // an MZ executable or a COM image
};
// Decides how a program is started. Returns true when it started (the
// running program then ends with EndReason::kExec), false when it could not
// be. The default replaces the process (execv, or the DOS program hand-over).
using ExecHandler = std::function<bool(const ExecRequest&)>;
void set_exec_handler(ExecHandler handler);
bool default_exec(const ExecRequest& request);

// ---- Fault injection for tests ----

// kFlush: a replacement written through to the disk.
enum class FileOp { kOpen, kCreate, kRead, kWrite, kClose, kRemove, kRename, kMakeDirectory, kFlush };
// Called before each operation with the DOS path it concerns; returning true
// makes the operation fail as the host would (a full disk for writes).
using FaultInjector = std::function<bool(FileOp op, const std::string& dos_path)>;
void set_fault_injector(FaultInjector injector);

// ---- Drives ----

// The host folder of a drive (1 for A:), "" when the drive has none.
std::string drive_folder(int drive);
// The host folder of the current drive and directory.
std::string current_host_folder();

}  // namespace platform
