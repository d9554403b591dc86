/*
 * Turns DOS name components into host names: the exact name is asked for first, and a sorted
 * listing of the folder is scanned without regard to letter case when that fails. A separate test
 * checks the 8.3 shape.
 */
#include "platform/dos_names.h"

#include <dirent.h>

#include <algorithm>

#include "platform/host.h"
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
  // readdir promises no order, so the sort settles which name wins: with README and Readme both
  // present, readme matches README.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> match_dos_name(const std::string& folder, std::string_view name) {
  if (std::optional<std::string> stored = host::stored_name(folder, std::string(name))) return stored;
  for (const std::string& candidate : host_names(folder)) {
    if (equal_ignoring_case(candidate, name)) return candidate;
  }
  return std::nullopt;
}

bool has_8_3_shape(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return !name.empty() && name.size() <= 8;
  const std::string_view extension = name.substr(dot + 1);
  return dot >= 1 && dot <= 8 && !extension.empty() && extension.size() <= 3 &&
         extension.find('.') == std::string_view::npos;
}

}  // namespace platform
