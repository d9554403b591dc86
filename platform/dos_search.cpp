// Directory search: find first and find next with DOS wildcards.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dos_names.h"
#include "platform/dos_wildcards.h"
#include "platform/waiting_call.h"

namespace dos {

namespace {

// 8.3 name of a host name, or "" when it does not fit: one to eight
// characters, optionally a dot and up to three more, none of DOS's
// forbidden characters.
std::string dos_name(std::string_view host) {
  if (!platform::has_8_3_shape(host)) return "";
  for (char c : host) {
    unsigned char u = static_cast<unsigned char>(c);
    // Besides the listed characters this turns away control characters, the space and every byte
    // outside ASCII.
    if (u < 0x21 || u >= 0x80 || std::strchr("\"*+,/:;<=>?[\\]|", c)) {
      if (c != '.') return "";
    }
  }
  return std::string(host);
}

// Lists the folder anew on each call and goes on at index next, which relies on host_names
// returning sorted names. next moves on before any test, so neither a skipped entry nor a returned
// one comes up again.
bool find_from(FindData* found) {
  std::vector<std::string> names = platform::host_names(found->folder);
  while (found->next < names.size()) {
    const std::string& host = names[found->next++];
    const bool hidden = host[0] == '.';
    // A leading dot marks a hidden file and is left out of the DOS name: .PROFILE is matched and
    // reported as PROFILE with kHidden set.
    std::string name = dos_name(hidden ? std::string_view(host).substr(1) : host);
    if (name.empty() || !platform::search_pattern_matches(found->pattern, name)) continue;
    std::string full = join(found->folder, host);
    struct stat st;
    // stat follows links, so a link whose target is gone is skipped.
    if (::stat(full.c_str(), &st) != 0) continue;
    uint8_t attribute = S_ISDIR(st.st_mode) ? kDirectory : kArchive;
    if (hidden) attribute |= kHidden;
    if (::access(full.c_str(), W_OK) != 0) attribute |= kReadOnly;
    if ((attribute & kDirectory) && !(found->mask & kDirectory)) continue;
    if ((attribute & kHidden) && !(found->mask & kHidden)) continue;
    std::snprintf(found->name, sizeof found->name, "%s", name.c_str());
    found->attribute = attribute;
    // Sizes beyond 32 bits are capped: a file of 5 GiB reports 4294967295.
    found->size = static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    return true;
  }
  return false;
}

}  // namespace

// ---- Directory search ----

int find_first(const char* pattern, int attributes, FindData* found) {
  platform::WaitingCall waiting;
  if (!found) return fail(kInvalidFunction);
  std::string_view text = pattern ? pattern : "";
  size_t cut = text.find_last_of("\\/:");
  // The separator stays with the folder part, so that C:*.APD searches the current directory of C:
  // and C:\*.APD its root.
  std::string folder_part(cut == std::string_view::npos ? "" : text.substr(0, cut + 1));
  std::string name_part(cut == std::string_view::npos ? text : text.substr(cut + 1));
  if (folder_part.empty()) folder_part = ".";
  Resolved where;
  if (!resolve(folder_part.c_str(), where)) return -1;
  if (!where.found || !is_directory(where.host)) return fail(kPathNotFound);
  found->folder = where.host;
  // A pattern that ends in a separator, such as C:\APD\, has no name part and searches for every
  // name.
  found->pattern = name_part.empty() ? "*.*" : name_part;
  found->mask = attributes;
  found->next = 0;
  return find_next(found);
}

int find_next(FindData* found) {
  platform::WaitingCall waiting;
  // An empty folder means that no search was started in this FindData.
  if (!found || found->folder.empty()) return fail(kNoMoreFiles);
  if (!find_from(found)) return fail(kNoMoreFiles);
  return 0;
}

}  // namespace dos
