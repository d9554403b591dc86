// The host system on Windows. Names are the C runtime's narrow strings, as
// the rest of the platform takes them from getcwd, getenv and readdir.
#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <random>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/host.h"

namespace platform::host {

namespace fs = std::filesystem;

namespace {

bool is_regular_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// One argument as the C runtime's start-up splits a command line back
// into arguments: quoted when it has blanks or quotes, a quote and the
// backslashes before it escaped.
void append_argument(std::string& line, std::string_view argument) {
  if (!line.empty()) line += ' ';
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
    line += argument;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

// Ctrl-C and Ctrl-Break belong to the program that runs in our place.
BOOL WINAPI leave_breaks_to_the_program(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// errno for what a Windows call failed with.
int errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_BAD_EXE_FORMAT: return ENOEXEC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    default: return EIO;
  }
}

// Starts program with the arguments, waits for it and ends this process
// with its exit status, as if it had replaced it; a file of its own is
// removed when it has ended. A failure_line given is written to standard
// error, with the status, when the program ends with one that is not 0.
// Returns false, with errno set, when it could not be started.
bool run_in_our_place(const std::string& program, const std::vector<std::string>& argv,
                      const std::string& folder, const std::string& file_to_remove = "",
                      const std::string& failure_line = "") {
  std::string line;
  for (const std::string& argument : argv) append_argument(line, argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::fflush(nullptr);
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    const int error = errno_from(GetLastError());
    if (!file_to_remove.empty()) DeleteFileA(file_to_remove.c_str());
    errno = error;
    return false;
  }
  CloseHandle(process.hThread);
  SetConsoleCtrlHandler(leave_breaks_to_the_program, TRUE);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  if (!file_to_remove.empty()) DeleteFileA(file_to_remove.c_str());
  if (status != 0 && !failure_line.empty()) {
    const std::string line = failure_line + " " + std::to_string(status) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
              nullptr);
  }
  std::exit(static_cast<int>(status));
}

std::string temporary_file(const std::string& text) {
  char folder[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "orv", 0, path) == 0) return "";
  FILE* file = std::fopen(path, "wb");
  if (!file) return "";
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    DeleteFileA(path);
    return "";
  }
  return path;
}

}  // namespace

std::string default_drive_folder(char letter) {
  if (letter == 'C') return environment("USERPROFILE");
  return "";
}

namespace {

// The program's narrow strings are UTF-8 (its manifest says so), but the
// C++ library of mingw-w64 reads a narrow path as Latin-1: paths go
// through UTF-16 by hand.
std::wstring wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

std::string narrow(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                      nullptr);
  return out;
}

}  // namespace

std::string full_folder(const std::string& folder) {
  std::error_code ignored;
  std::wstring text = fs::weakly_canonical(fs::absolute(fs::path(wide(folder)), ignored), ignored).wstring();
  // "C:\" keeps its separator: it is the root.
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  return narrow(text);
}

std::optional<std::vector<std::string>> names_below(const std::string& folder, const std::string& path) {
  const fs::path relative = fs::path(wide(path)).lexically_relative(fs::path(wide(folder)));
  if (relative.empty() || *relative.begin() == L"..") return std::nullopt;
  std::vector<std::string> names;
  for (const fs::path& part : relative)
    if (part != L".") names.push_back(narrow(part.wstring()));
  return names;
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

std::optional<std::string> stored_name(const std::string& folder, const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return std::nullopt;  // not a pattern
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(join(folder, name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return std::string(found.cFileName);
}

int make_folder(const std::string& path) { return ::_mkdir(path.c_str()) == 0 ? 0 : errno; }

bool is_device_name(const std::string& name) {
  // The part before the first dot, trailing blanks dropped, as Windows
  // reads it.
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$")
    return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

const char* default_printer_file() { return "PRINTER.TXT"; }

CommandPipe open_pipe(const std::string& command) {
  // As _popen does it, but with the process's handle kept, so that waiting
  // for the command can be given up.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return {};
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  // The system's own cmd.exe, so that no setting can change which shell runs.
  wchar_t system_folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    return {};
  }
  std::string line = "\"" + narrow(std::wstring(system_folder, length)) + "\\cmd.exe\" /c " + command;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(read_end);
  if (!started) {
    CloseHandle(write_end);
    return {};
  }
  CloseHandle(process.hThread);
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY | _O_BINARY);
  FILE* input = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
  if (!input) {
    if (fd >= 0) {
      ::_close(fd);
    } else {
      CloseHandle(write_end);
    }
    CloseHandle(process.hProcess);
    return {};
  }
  return {input, reinterpret_cast<intptr_t>(process.hProcess)};
}

bool close_pipe(const CommandPipe& pipe, const std::function<bool()>& stop) {
  const bool ok = std::fclose(pipe.input) == 0;
  const HANDLE process = reinterpret_cast<HANDLE>(pipe.process);
  DWORD waited;
  while ((waited = WaitForSingleObject(process, 10)) == WAIT_TIMEOUT)
    if (stop && stop()) break;
  CloseHandle(process);
  return ok && waited != WAIT_FAILED;
}

Entry entry_at(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Entry::kNone;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Entry::kDirectory : Entry::kOther;
}

namespace {

int create_file(const std::string& folder, const std::string& prefix, std::string& path, int flags) {
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char letters[16];
    std::snprintf(letters, sizeof letters, "%08x", static_cast<unsigned>(random()));
    const std::string name = join(folder, prefix + letters);
    const int fd = ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT | flags,
                           _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      path = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

int create_unique_file(const std::string& folder, const std::string& prefix, std::string& path) {
  return create_file(folder, prefix, path, 0);
}

int open_scratch_file(const std::string& folder) {
  std::string name;
  return create_file(folder, ".scratch-", name, _O_TEMPORARY | _O_SHORT_LIVED);
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const int n = ::_write(fd, text.data(), static_cast<unsigned>(std::min<size_t>(text.size(), 1u << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

long long write_at(int fd, uint64_t at, const void* bytes, size_t count) {
  if (::_lseeki64(fd, static_cast<long long>(at), SEEK_SET) < 0) return -1;
  return ::_write(fd, bytes, static_cast<unsigned>(std::min<size_t>(count, 1u << 30)));
}

long long read_at(int fd, uint64_t at, void* bytes, size_t count) {
  if (::_lseeki64(fd, static_cast<long long>(at), SEEK_SET) < 0) return -1;
  return ::_read(fd, bytes, static_cast<unsigned>(std::min<size_t>(count, 1u << 30)));
}

int replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  errno = errno_from(GetLastError());
  return -1;
}

int rename_if_free(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), 0)) return 0;
  errno = errno_from(GetLastError());
  return -1;
}

int sync_file(int fd) { return _commit(fd); }

int sync_folder(const std::string&) { return 0; }

intptr_t claim_folder(const std::string& folder) {
  // A folder cannot be held open alone without keeping every other program
  // from listing it, so the claim is a file of the temporary folder named
  // after the folder's full path, open without sharing and gone when it is
  // closed: a second open fails, and the end of the process closes it.
  std::error_code ignored;
  const std::wstring key =
      fs::weakly_canonical(fs::absolute(fs::path(wide(folder)), ignored), ignored).wstring();
  uint32_t hash = 2166136261u;  // FNV-1a of the path, letter case folded
  for (wchar_t c : key) {
    hash = (hash ^ static_cast<uint32_t>(std::towlower(c))) * 16777619u;
  }
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  if (length == 0 || length > MAX_PATH) {
    errno = ENOENT;
    return -1;
  }
  wchar_t name[32];
  std::swprintf(name, 32, L"orvale-%08x.lock", hash);
  const HANDLE handle =
      CreateFileW((std::wstring(temporary) + name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : EACCES;
    return -1;
  }
  return reinterpret_cast<intptr_t>(handle);
}

void release_folder(intptr_t claim) { CloseHandle(reinterpret_cast<HANDLE>(claim)); }

void survive_broken_pipes() {}

std::thread start_thread_apart(std::function<void()> body) { return std::thread(std::move(body)); }

bool is_host_program(const std::string& path) {
  // A Windows program is an MZ executable whose header points on to a PE
  // header; one without is a DOS program.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[64] = {};
  unsigned char signature[4] = {};
  bool windows = false;
  if (std::fread(head, 1, sizeof head, f) == sizeof head && head[0] == 'M' && head[1] == 'Z') {
    const uint32_t pe_offset = load_le32(head + 0x3C);
    windows = pe_offset >= sizeof head && pe_offset < 0x10000000 &&
              std::fseek(f, static_cast<long>(pe_offset), SEEK_SET) == 0 &&
              std::fread(signature, 1, 4, f) == 4 && std::memcmp(signature, "PE\0\0", 4) == 0;
  }
  std::fclose(f);
  return windows;
}

std::string find_command(const std::string& command) {
  if (command.empty()) return "";
  // The name as given, then with .exe when it has no extension.
  auto runnable = [](const std::string& path) -> std::string {
    if (is_regular_file(path)) return path;
    const size_t name = path.find_last_of("\\/:");
    const size_t dot = path.rfind('.');
    if ((dot == std::string::npos || (name != std::string::npos && dot < name)) &&
        is_regular_file(path + ".exe"))
      return path + ".exe";
    return "";
  };
  if (command.find_first_of("\\/:") != std::string::npos) return runnable(command);
  // Only PATH: a bare name never runs a program from the current folder
  // (the installation disk).
  const std::string path = environment("PATH");
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
      folder = folder.substr(1, folder.size() - 2);
    if (!folder.empty()) {
      if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
      std::string found = runnable(folder + command);
      if (!found.empty()) return found;
    }
    start = end + 1;
  }
  return "";
}

bool display_available() { return true; }

bool run_program(const std::string& path, const std::vector<std::string>& argv, const std::string& folder,
                 const std::function<void()>& give_back) {
  if (!is_regular_file(path)) {
    errno = ENOENT;
    return false;
  }
  give_back();
  return run_in_our_place(path, argv.empty() ? std::vector<std::string>{path} : argv, folder);
}

bool run_dosbox(const std::string& command, const std::string& config, const std::function<void()>& give_back,
                const std::string& program) {
  // DOSBox reads its configuration from a file of its own, removed when
  // DOSBox ends.
  const std::string config_path = temporary_file(config);
  if (config_path.empty()) {
    errno = EIO;
    return false;
  }
  give_back();
  return run_in_our_place(command, {command, "-conf", config_path}, "", config_path,
                          program + ": DOSBox (" + command + ") failed with status");
}

}  // namespace platform::host
