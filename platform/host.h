#pragma once
// What the platform asks of the host system where Unix and Windows answer
// differently. Each host has its own source file for this header
// (host_posix.cpp, host_windows.cpp); platform/CMakeLists.txt picks one, so
// nothing above it needs to know which host it runs on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

// An environment variable's value, "" when it is unset (the same on every
// host).
inline std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// ---- Folders ----

// The folder a drive has when no setting names one, "" for none. C: is the
// user's home folder (HOME on Unix, USERPROFILE on Windows); on Unix Z: is
// the root of the file system. A: (the start folder) is the caller's.
std::string default_drive_folder(char letter);
// A folder as an absolute path with "." and ".." resolved, links followed
// as far as they exist, and no separator at its end (a root aside).
std::string full_folder(const std::string& folder);
// The names that lead from folder down to path, both full; nullopt when
// path lies outside folder. Empty for the folder itself.
std::optional<std::vector<std::string>> names_below(const std::string& folder, const std::string& path);
// folder/name, with the host's separator.
std::string join(const std::string& folder, const std::string& name);
// The name under which folder holds a file of that name, when the host
// finds it by this name: on Unix the name itself, on Windows, whose
// folders ignore letter case, the name as stored. nullopt when there is none.
std::optional<std::string> stored_name(const std::string& folder, const std::string& name);
// Makes a folder. 0, or the host's errno (EEXIST when the name is taken).
int make_folder(const std::string& path);
// Whether the host takes a file name for a device in whatever folder it
// stands: on Windows CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with any
// extension. Never on Unix, whose devices are told by the file's kind.
bool is_device_name(const std::string& name);

// ---- The printer ----

// The file that printed bytes go to in the current folder when no setting
// names one: PRN.TXT on Unix; PRINTER.TXT on Windows, where PRN.TXT is the
// printer device itself.
const char* default_printer_file();

// A command run by the host's shell (Unix: /bin/sh, Windows: the system's
// cmd.exe) that takes bytes as they are on its standard input. Writing after
// the command has stopped reading fails (EPIPE); it never ends the program.
struct CommandPipe {
  FILE* input = nullptr;  // nullptr when the command could not be started
  intptr_t process = 0;   // the host's own handle of the command
};
CommandPipe open_pipe(const std::string& command);
// Ends the command's input and waits for the command to end, asking stop
// every 10 ms: when stop says so, the wait ends and the command is left to
// run on by itself. False when writing failed or the wait did.
bool close_pipe(const CommandPipe& pipe, const std::function<bool()>& stop);

// ---- Files for the tools ----
// Descriptors of the C runtime: read, write and close take them.

// Writes all of text, again where a signal interrupted the write. False
// when the descriptor takes no more. Safe in a signal handler on Unix.
bool write_all(int fd, std::string_view text);

// What a name in a folder is, a link at the name not followed.
enum class Entry { kNone, kDirectory, kOther };
Entry entry_at(const std::string& path);
// A new file of its own in folder, named prefix and random letters, made
// as any new file of the user is. Its name goes to path. -1 with errno set.
int create_unique_file(const std::string& folder, const std::string& prefix, std::string& path);
// A file in folder that no name reaches and that goes when it is closed,
// for writing and reading back. -1 with errno set.
int open_scratch_file(const std::string& folder);
// Writes or reads at a place in the file: the count done, -1 with errno set.
long long write_at(int fd, uint64_t at, const void* bytes, size_t count);
long long read_at(int fd, uint64_t at, void* bytes, size_t count);
// Renames a file, replacing a file at to (a link there is replaced, never
// followed). 0, or -1 with errno set.
int replace_file(const std::string& from, const std::string& to);
// Renames a file only when nothing has the name to, in one step: a name
// that appeared meanwhile is never replaced. 0, or -1 with errno set
// (EEXIST when the name is taken).
int rename_if_free(const std::string& from, const std::string& to);
// Puts a file's written bytes on the disk (fsync), and a folder's names
// (Windows has no such call for folders and answers 0). 0, or -1 with
// errno set.
int sync_file(int fd);
int sync_folder(const std::string& folder);

// ---- Claims on folders ----

// Claims a folder for this process: another process's claim of the same
// folder fails (errno EWOULDBLOCK) until this one gives it up or ends,
// however it ends (the host lets go of a dead process's claims). A handle
// for release_folder, or -1 with errno set.
intptr_t claim_folder(const std::string& folder);
void release_folder(intptr_t claim);

// ---- Signals ----

// A write to a pipe whose reader has gone fails with EPIPE instead of
// ending the process (Unix: SIGPIPE is caught, so that programs started
// from here get its default back). Nothing on Windows, which has no
// signals.
void survive_broken_pipes();

// ---- Threads ----

// Starts a thread of the program's own that terminating signals never
// reach, so that they interrupt what the program's main thread waits for
// (Unix: blocked in it; Windows has no signals).
std::thread start_thread_apart(std::function<void()> body);

// ---- Programs ----

// Whether a file is a program the host runs itself (Unix: an executable ELF
// binary or script; Windows: a Windows .exe), as opposed to one that only
// DOS can load.
bool is_host_program(const std::string& path);
// A command as the host's shell would find it: a path as it stands, a bare
// name in PATH (on Windows also with ".exe"). "" when there is no such program.
std::string find_command(const std::string& command);
// Whether a window (DOSBox's) can be shown: Unix needs a display server.
bool display_available();

// Runs a host program in place of the running one, in folder, with argv.
// Unix replaces the process (exec); Windows, which has no exec, starts the
// program, waits for it and ends the process with its exit status.
// give_back (giving the terminal back) is called once the start can no
// longer fail for want of the program. Returns false, with errno set, only
// when the program could not be started.
bool run_program(const std::string& path, const std::vector<std::string>& argv, const std::string& folder,
                 const std::function<void()>& give_back);
// Runs DOSBox (command, a path that find_command gave) with a configuration
// text, in place of the running program as run_program does. Returns
// false, with errno set, when it could not be started. On Windows, where
// the process waits for DOSBox, a DOSBox that fails says so on standard
// error, naming the DOS program, before its status ends the process.
bool run_dosbox(const std::string& command, const std::string& config, const std::function<void()>& give_back,
                const std::string& program);

}  // namespace platform::host
