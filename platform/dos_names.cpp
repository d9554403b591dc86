#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/letter_case.h"

namespace platform {

std::vector<std::string> host_names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> match_dos_name(const std::string& folder, std::string_view name) {
  std::string exact = folder;
  if (!exact.empty() && exact.back() != '/') exact += '/';
  exact += name;
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0) return std::string(name);
  for (const std::string& candidate : host_names(folder)) {
    if (equal_ignoring_case(candidate, name)) return candidate;
  }
  return std::nullopt;
}

}  // namespace platform
