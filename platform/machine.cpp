/*
 * Keeps the state of the running program in one process-wide Machine: its front-end, output
 * buffers, hooks and last end. boot resets all of it and installs a NullFrontend, so set_frontend
 * and the hook setters have to come after it. run_program then runs the body, catches the
 * ProgramEnd that exit_process throws, closes files and gives the terminal back. Text from print
 * and print_error passes through put_out, and what is held there comes out in release_terminal.
 */
#include "platform/machine.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/dos_internal.h"
#include "platform/host.h"
#include "platform/machine_internal.h"

namespace platform {

namespace {

struct Machine {
  std::unique_ptr<Frontend> frontend = std::make_unique<NullFrontend>();
  bool screen_in_use = false;  // the program has touched the screen
  bool capture = false;
  std::string held;         // output waiting for the end of the program
  std::string captured;     // everything printed, when captured
  std::string held_errors;  // the same for standard error
  std::string captured_errors;
  ExecHandler exec_handler;
  FaultInjector faults;
  ProgramEnd last_end;
};

Machine& machine() {
  static Machine m;
  return m;
}

// Text for standard output or error: kept when the output is captured,
// held while the screen is in use, else written at once.
void put_out(int fd, std::string& captured, std::string& held, const std::string& text) {
  // Capture is tested first, so captured text reaches neither the held buffer nor the descriptor,
  // whether or not the screen is in use.
  const Machine& m = machine();
  if (m.capture) {
    captured += text;
  } else if (m.screen_in_use) {
    held += text;
  } else {
    host::write_all(fd, text);
  }
}

// The drives, their current directories and the printer at start.
void boot_dos(const BootOptions& options) {
  auto& s = dos::dos_state();
  s = {};
  std::string start = options.start_folder;
  if (start.empty()) {
    char buffer[4096];
    start = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
  }
  start = host::full_folder(start);
  for (int i = 0; i < dos::kDriveCount; ++i) {
    const char letter = static_cast<char>('A' + i);
    std::string folder;
    // An entry in options.drives settles the letter even when its folder is empty: the environment
    // and the defaults are both skipped, and the drive gets no folder. An empty DOSDRIVE_
    // variable, by contrast, falls through to the default.
    if (auto it = options.drives.find(letter); it != options.drives.end()) {
      folder = it->second;
    } else if (options.use_environment) {
      std::string name = std::string("DOSDRIVE_") + letter;
      if (const char* value = std::getenv(name.c_str())) folder = value;
    }
    if (folder.empty() && options.drives.find(letter) == options.drives.end()) {
      if (letter == 'A')
        folder = start;
      else if (options.use_environment)
        folder = host::default_drive_folder(letter);
    }
    if (!folder.empty()) s.drives[i].folder = host::full_folder(folder);
  }
  // Start on the first drive whose folder holds the start folder.
  s.current = 0;
  // Folders may overlap, and the lowest letter wins: with A: on the start folder and C: on a
  // parent of it, A: becomes current. If no folder holds the start folder, current stays 0, which
  // is A:.
  for (int i = 0; i < dos::kDriveCount; ++i) {
    const std::string& folder = s.drives[i].folder;
    if (folder.empty()) continue;
    std::optional<std::vector<std::string>> names = host::names_below(folder, start);
    if (!names) continue;
    s.current = i;
    s.drives[i].cwd = *names;
    break;
  }
  s.printer = options.printer;
  if (s.printer.empty() && options.use_environment) {
    if (const char* value = std::getenv("DOSPRN")) s.printer = value;
  }
}

}  // namespace

namespace internal {

void screen_touched() {
  Machine& m = machine();
  if (m.screen_in_use) return;
  // Set before begin_screen is called, so a nested call returns at once. release_terminal, boot
  // and set_frontend clear it, and the next touch then begins the screen again.
  m.screen_in_use = true;
  m.frontend->begin_screen();
}

bool inject_fault(FileOp op, const std::string& dos_path) {
  const FaultInjector& faults = machine().faults;
  return faults && faults(op, dos_path);
}

const ExecHandler& exec_handler() { return machine().exec_handler; }
bool output_captured() { return machine().capture; }

// Gives the terminal back and writes the output held so far.
void release_terminal() {
  Machine& m = machine();
  // The front-end must shut down before anything is written, or the held text would go to a screen
  // about to be replaced. Clearing each buffer keeps a second call from writing it twice.
  m.frontend->shutdown();
  m.screen_in_use = false;
  if (!m.held.empty()) {
    host::write_all(STDOUT_FILENO, m.held);
    m.held.clear();
  }
  if (!m.held_errors.empty()) {
    host::write_all(STDERR_FILENO, m.held_errors);
    m.held_errors.clear();
  }
}

}  // namespace internal

void boot(const BootOptions& options) {
  // A printer command that stops reading, or a closed standard output,
  // fails a write; it never ends the program.
  host::survive_broken_pipes();
  Machine& m = machine();
  internal::close_all_files();
  if (m.frontend) m.frontend->shutdown();
  m.frontend = std::make_unique<NullFrontend>();
  m.screen_in_use = false;
  m.capture = options.capture_output;
  // Text still held from an earlier run is discarded here, not written.
  m.held.clear();
  m.captured.clear();
  m.held_errors.clear();
  m.captured_errors.clear();
  m.exec_handler = nullptr;
  m.faults = nullptr;
  m.last_end = {};
  internal::reset_video();
  internal::reset_keyboard();
  boot_dos(options);
}

void set_frontend(std::unique_ptr<Frontend> frontend) {
  Machine& m = machine();
  if (m.frontend) m.frontend->shutdown();
  // A null argument becomes a NullFrontend, so frontend() can dereference the pointer without a
  // check.
  m.frontend = frontend ? std::move(frontend) : std::make_unique<NullFrontend>();
  m.screen_in_use = false;
}

Frontend& frontend() { return *machine().frontend; }

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[512];
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  // The returned length leaves out the terminating zero: 511 characters fit in small, 512 need the
  // second pass. A negative length, a formatting error, leaves text empty.
  if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
    text.assign(small, static_cast<size_t>(length));
  } else if (length >= 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);

  Machine& m = machine();
  put_out(STDOUT_FILENO, m.captured, m.held, text);
}

const std::string& captured_output() { return machine().captured; }

void print_error(const std::string& line) {
  Machine& m = machine();
  put_out(STDERR_FILENO, m.captured_errors, m.held_errors, line + "\n");
}

const std::string& captured_errors() { return machine().captured_errors; }

// Only throws: run_program does the cleaning up, after the destructors in between have run. A
// catch-all handler on the way that doesn't rethrow would keep the program running.
void exit_process(int status, EndReason reason) { throw ProgramEnd{status, reason}; }

int run_program(const std::function<int()>& body) {
  ProgramEnd end;
  try {
    end.status = body();
  } catch (const ProgramEnd& e) {
    end = e;
  }
  // Files are closed before the terminal is released, so a message printed while closing is still
  // held and then written with the rest.
  internal::close_all_files();
  internal::release_terminal();
  machine().last_end = end;
  return end.status;
}

ProgramEnd last_end() { return machine().last_end; }

void set_exec_handler(ExecHandler handler) { machine().exec_handler = std::move(handler); }

void set_fault_injector(FaultInjector injector) { machine().faults = std::move(injector); }

}  // namespace platform
