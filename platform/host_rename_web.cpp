// The rename that never replaces, in a web page: its in-memory file system
// has no renameat2 and no hard links, and only the page's one program uses
// it, so no other process can take the name between the look and the rename.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/host.h"

namespace platform::host {

int rename_if_free(const std::string& from, const std::string& to) {
  struct stat seen {};
  if (::lstat(to.c_str(), &seen) == 0) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(from.c_str(), to.c_str());
}

}  // namespace platform::host
