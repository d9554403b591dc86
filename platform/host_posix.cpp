// The host system on Unix.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include "platform/host.h"
#include "platform/host_files.h"

namespace platform::host {

namespace fs = std::filesystem;

namespace {

// Carries out file, folder, pipe and process operations with POSIX calls, reporting failure by
// return value and often leaving the reason in errno. Several calls come in pairs: what open_pipe
// returns is finished by close_pipe, and a claim from claim_folder is ended by release_folder.
// Some work on state the whole process shares: the umask, the SIGPIPE handler, the current folder.
// run_program and run_dosbox end in execv, so they return only when the start failed, possibly
// after give_back has already run.
bool is_runnable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// A write may take part of the text: if 4 of 10 bytes go out, the next round starts at the fifth
// with 6 left. On false, some of the text may already be written. A full non-blocking descriptor
// counts as a failure, which run_dosbox relies on.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string default_drive_folder(char letter) {
  if (letter == 'C') return environment("HOME");
  if (letter == 'Z') return "/";
  return "";
}

// Links are resolved as far as the path exists; the rest is only tidied. "/srv/a/" becomes
// "/srv/a", while "/" keeps its one character.
std::string full_folder(const std::string& folder) {
  std::error_code ignored;
  std::string text = fs::weakly_canonical(fs::absolute(folder, ignored), ignored).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Compares the text of the paths without looking at the disk. Below "/a/b", "/a/b/c/d" gives "c"
// and "d", "/a/b" itself gives an empty list, and "/a/x" starts with ".." and gives nullopt.
std::optional<std::vector<std::string>> names_below(const std::string& folder, const std::string& path) {
  const fs::path relative = fs::path(path).lexically_relative(folder);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  std::vector<std::string> names;
  for (const fs::path& part : relative)
    if (part != ".") names.push_back(part.string());
  return names;
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// stat follows links, so a link whose target is gone counts as no name at all.
std::optional<std::string> stored_name(const std::string& folder, const std::string& name) {
  struct stat st;
  if (::stat(join(folder, name).c_str(), &st) != 0) return std::nullopt;
  return name;
}

// Returns the error number itself, not -1; a name already taken gives EEXIST.
int make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

bool is_device_name(const std::string&) { return false; }

const char* default_printer_file() { return "PRN.TXT"; }

CommandPipe open_pipe(const std::string& command) {
  int fds[2];
  // Close-on-exec keeps the write end out of the command, which would otherwise never see the end
  // of its own input. The copy that dup2 makes on standard input loses the flag and stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // The command gets no signal blocked, whatever thread opens the pipe.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno.
  const int error = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  FILE* input = error == 0 ? ::fdopen(fds[1], "wb") : nullptr;
  if (!input) {
    ::close(fds[1]);
    if (error == 0) ::waitpid(pid, nullptr, 0);  // its input is gone: it ends
    return {};
  }
  return {input, pid};
}

// Closing comes first: it flushes what is buffered and gives the command its end of input, without
// which it might never exit. When stop ends the wait, the command is left running. The result
// tells of the flush and the wait, not of the command's exit status.
bool close_pipe(const CommandPipe& pipe, const std::function<bool()>& stop) {
  bool ok = std::fclose(pipe.input) == 0;
  const pid_t pid = static_cast<pid_t>(pipe.process);
  for (;;) {
    const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
    if (ended == pid) return ok;
    // Zero means the command is still running, so only a real error ends the loop here.
    if (ended < 0 && errno != EINTR) return false;
    if (stop && stop()) return ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {
// An empty handler rather than SIG_IGN: a caught signal returns to its default in a program
// started by exec, an ignored one stays ignored. Here a write to a broken pipe then fails with
// EPIPE.
void on_broken_pipe(int) {}
}  // namespace

void survive_broken_pipes() {
  struct sigaction action {};
  action.sa_handler = on_broken_pipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

// lstat does not follow a link, so a link to a folder is kOther.
Entry entry_at(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Entry::kNone;
  return S_ISDIR(info.st_mode) ? Entry::kDirectory : Entry::kOther;
}

// mkstemp overwrites the six X's in name itself, so path gets the name really made, and only on
// success. With a umask of 022 the file ends up with mode 0644.
int create_unique_file(const std::string& folder, const std::string& prefix, std::string& path) {
  std::string name = join(folder, prefix + "XXXXXX");
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return -1;
  // mkstemp makes the file for its owner alone; the umask decides as for
  // any other new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  path = name;
  return fd;
}

int open_scratch_file(const std::string& folder) {
  std::string name;
  const int fd = create_unique_file(folder, ".scratch-", name);
  // The open descriptor keeps the nameless file alive; its space is freed once the last descriptor
  // closes.
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Leaves the descriptor's file position alone and may write fewer bytes than count.
long long write_at(int fd, uint64_t at, const void* bytes, size_t count) {
  return ::pwrite(fd, bytes, count, static_cast<off_t>(at));
}

long long read_at(int fd, uint64_t at, void* bytes, size_t count) {
  return ::pread(fd, bytes, count, static_cast<off_t>(at));
}

int replace_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

int sync_file(int fd) { return ::fsync(fd); }

// Flushes the folder's own entries, so that a file made or renamed in it keeps its name after a
// crash; sync_file covers only the file's contents.
int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int synced = ::fsync(fd);
  // close may change errno, so the result of fsync is kept across it.
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

intptr_t claim_folder(const std::string& folder) {
  // flock belongs to the open folder: closing it, or the end of the
  // process, lets go. The descriptor is not handed to a program started in
  // our place.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  // LOCK_NB makes a folder claimed elsewhere fail at once with EWOULDBLOCK instead of waiting.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

void release_folder(intptr_t claim) { ::close(static_cast<int>(claim)); }

bool is_host_program(const std::string& path) {
  if (::access(path.c_str(), X_OK) != 0) return false;
  const int fd = host_files::open_for_reading(path);
  if (fd < 0) return false;
  unsigned char magic[4] = {};
  const ssize_t n = ::read(fd, magic, 4);
  ::close(fd);
  // A script needs just two bytes read, an ELF file all four, so a short read is not refused
  // outright.
  if (n >= 2 && magic[0] == '#' && magic[1] == '!') return true;
  return n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// A new thread inherits its creator's signal mask. The signals are therefore blocked before the
// thread exists and the caller's mask is restored after, leaving no moment when the new thread
// could take one.
std::thread start_thread_apart(std::function<void()> body) {
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGQUIT, SIGABRT, SIGALRM, SIGUSR1, SIGUSR2,
                            SIGVTALRM, SIGPROF, SIGXCPU})
    sigaddset(&ending, signal_number);
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

std::string find_command(const std::string& command) {
  if (command.find('/') != std::string::npos) return is_runnable_file(command) ? command : "";
  const std::string path = environment("PATH");
  size_t start = 0;
  // The <= lets an empty last entry count as the current folder. With "/bin:" (size 5) the second
  // round starts at 5, finds an empty folder and tries "./" plus the command; start then becomes 6
  // and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + command;
    if (is_runnable_file(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

bool display_available() {
  return !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty() ||
         !environment("SDL_VIDEODRIVER").empty();
}

bool run_program(const std::string& path, const std::vector<std::string>& argv, const std::string& folder,
                 const std::function<void()>& give_back) {
  // Checked before give_back, so a program that cannot be run leaves the caller's state untouched.
  if (::access(path.c_str(), X_OK) != 0) return false;
  give_back();
  if (::chdir(folder.c_str()) != 0) return false;
  std::vector<char*> args;
  // The pointers borrow argv's strings, which must stay unchanged until execv.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(path.c_str(), args.data());
  return false;
}

bool run_dosbox(const std::string& command, const std::string& config, const std::function<void()>& give_back,
                const std::string&) {
  // DOSBox reads its configuration from a pipe (/dev/fd/N), so that no file
  // is left behind once the process has been replaced. The write end never
  // blocks: a text the pipe cannot hold fails the start.
  int fds[2];
  // Made without close-on-exec, since the read end must survive execv for DOSBox to open it by
  // number. The write end is closed before that, so the reader meets an end of file after the
  // text.
  if (::pipe(fds) != 0) return false;
  const bool written = ::fcntl(fds[1], F_SETFL, O_NONBLOCK) == 0 && write_all(fds[1], config);
  ::close(fds[1]);
  const std::string config_path = "/dev/fd/" + std::to_string(fds[0]);
  if (!written || ::access(config_path.c_str(), R_OK) != 0) {
    const int error = errno;
    ::close(fds[0]);
    errno = error;
    return false;
  }

  give_back();
  std::string conf_option = "-conf";
  std::vector<char*> args{const_cast<char*>(command.c_str()), conf_option.data(),
                          const_cast<char*>(config_path.c_str()), nullptr};
  ::execv(command.c_str(), args.data());
  const int error = errno;
  ::close(fds[0]);
  errno = error;
  return false;
}

}  // namespace platform::host
