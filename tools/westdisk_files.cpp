#include "tools/westdisk_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "tools/command_line.h"

namespace westdisk {

std::string utf8_name(std::string_view stored) { return tool_options::printable_cp437(stored); }

std::optional<std::string> stored_name_of(std::string_view utf8) {
  const std::optional<std::u32string> chars = platform::decode_utf8(utf8);
  if (!chars) return std::nullopt;
  std::string stored;
  for (char32_t ch : *chars) {
    if (ch < 0x80) {
      stored += static_cast<char>(ch);
      continue;
    }
    const std::optional<uint8_t> code = platform::unicode_to_cp437(ch);
    // Codes below 0x80 stand for glyphs here (a smiley for 1), not for the
    // character that was typed.
    if (!code || *code < 0x80) return std::nullopt;
    stored += static_cast<char>(*code);
  }
  return stored;
}

bool is_dos_name(std::string_view stored) {
  constexpr std::string_view kNotInNames = "\"*+,/:;<=>?[\\]| ";
  if (!platform::has_8_3_shape(stored)) return false;
  // Bytes from 0x80 are CP437 characters, which stored names may hold.
  for (char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '.') continue;
    if (byte < 0x20 || byte == 0x7F || kNotInNames.find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace westdisk
