#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host_files {

namespace {

// Blocking from here on: the descriptor is past its opening.
int ready(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int refuse(int fd, int error) {
  if (fd >= 0) ::close(fd);
  errno = error;
  return -1;
}

int refusal_for(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EACCES; }

}  // namespace

int open_for_reading(const std::string& path) {
  // A device is not even opened: opening some has effects of its own.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return refuse(-1, refusal_for(st.st_mode));
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; it is
  // then refused like every other name that is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) return refuse(fd, errno);
  if (!S_ISREG(st.st_mode)) return refuse(fd, refusal_for(st.st_mode));
  return ready(fd);
}

int create_or_replace(const std::string& path, bool truncate, bool append, bool readable) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // The link goes and a file takes its name; what it pointed at stays
      // as it was.
      if (::unlink(path.c_str()) != 0) return -1;
    } else if (!S_ISREG(st.st_mode)) {
      return refuse(-1, refusal_for(st.st_mode));
    }
  }
  int flags = (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (truncate) flags |= O_TRUNC;
  if (append) flags |= O_APPEND;
  // O_NOFOLLOW and the second look close the gap in which something else
  // could have been put at the name since the first.
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return errno == ELOOP ? refuse(-1, EACCES) : -1;
  if (::fstat(fd, &st) != 0) return refuse(fd, errno);
  if (!S_ISREG(st.st_mode)) return refuse(fd, refusal_for(st.st_mode));
  return ready(fd);
}

int create_new(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
}

bool replaceable(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

int open_printer(const std::string& path) {
  // Without a reader a FIFO fails at once with ENXIO instead of waiting.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) return refuse(fd, errno);
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
    return refuse(fd, refusal_for(st.st_mode));
  return ready(fd);
}

}  // namespace host_files
