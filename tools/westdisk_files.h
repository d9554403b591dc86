#pragma once
// westdisk's rules for names and host files: the one name under which a
// stored name is shown and created, the stored name of a host file, member
// choice by DOS wildcards, and output files that appear only when whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Members are chosen by platform::member_pattern_matches.
#include "platform/dos_wildcards.h"

namespace westdisk {

// A stored name (PC character set) as the UTF-8 text that list shows and
// extract creates. Control bytes, which no allowed name holds, show as \xNN.
std::string utf8_name(std::string_view stored);

// The stored name of a host file name (UTF-8): each character as its code
// in the PC character set. nullopt when a character has none (or the text
// is not UTF-8).
std::optional<std::string> stored_name_of(std::string_view utf8);

// Whether a stored name is a DOS 8.3 name: 1-8 characters, optionally a dot
// and 1-3 more, none of them a blank or one of "*+,/:;<=>?[\]| or a dot.
bool is_dos_name(std::string_view stored);

// A file made in a folder under a temporary name and put in place under
// its own name only when commit() is called, so that nothing at that name
// changes before the file is whole. The temporary file is removed when the
// object goes without a commit.
class OutputFile {
 public:
  // Throws std::system_error naming the folder when no file can be made.
  explicit OutputFile(const std::filesystem::path& folder);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False (with errno set) when a write fails; later writes do nothing.
  bool write(const uint8_t* bytes, size_t count);
  // Flushes, closes and renames the file to target, which replaces what is
  // there (a link is replaced, never followed). Throws std::system_error.
  void commit(const std::filesystem::path& target);
  const std::filesystem::path& temporary_path() const { return path_; }

 private:
  bool flush();

  std::filesystem::path path_;
  int fd_ = -1;
  int write_error_ = 0;
  std::string buffer_;
  bool committed_ = false;
};

}  // namespace westdisk
