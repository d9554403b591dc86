// Host files on Windows: no FIFOs or terminals to block on, but names that
// Windows keeps for devices (CON, NUL, COM1...) in every folder, which are
// refused as files, and links at a file's name, which are replaced.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/host_files.h"

namespace host_files {

namespace {

int refuse(int fd, int error) {
  if (fd >= 0) ::_close(fd);
  errno = error;
  return -1;
}

std::string file_name(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The error for a name that is there but is no regular file; 0 when it is
// one or nothing is there.
int refusal_at(const std::string& path) {
  if (platform::host::is_device_name(file_name(path))) return EACCES;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
  return 0;
}

// A descriptor is kept only for a file on disk.
int regular(int fd) {
  if (fd < 0) return -1;
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return refuse(fd, errno);
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return refuse(fd, EACCES);
  return fd;
}

}  // namespace

int open_for_reading(const std::string& path) {
  if (const int error = refusal_at(path)) return refuse(-1, error);
  return regular(::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

int create_or_replace(const std::string& path, bool truncate, bool append, bool readable) {
  if (const int error = refusal_at(path)) return refuse(-1, error);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // The link goes and a file takes its name; what it pointed at stays as
    // it was.
    if (!DeleteFileA(path.c_str())) return refuse(-1, EACCES);
  }
  int flags = (readable ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_BINARY | _O_NOINHERIT;
  if (truncate) flags |= _O_TRUNC;
  if (append) flags |= _O_APPEND;
  return regular(::_open(path.c_str(), flags, _S_IREAD | _S_IWRITE));
}

int create_new(const std::string& path) {
  if (const int error = refusal_at(path)) return refuse(-1, error);
  return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

bool replaceable(const std::string& path) { return refusal_at(path) == 0; }

int open_printer(const std::string& path) {
  // The printer may be a device (LPT1) or a shared printer's path.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return refuse(-1, EISDIR);
  return ::_open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

}  // namespace host_files
