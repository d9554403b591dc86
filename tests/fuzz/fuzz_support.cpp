/*
 * Hands out a fuzz input from its front, gives the targets small file-system helpers, and ends the
 * process when a check fails. Each Input read shortens rest_, a view into the caller's bytes, so
 * the order of the calls decides which bytes a value is made of. Reading past the end gives zeros
 * or a shorter string instead of failing, so an input of any length can be played to its end.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fuzz_support {

namespace fs = std::filesystem;

uint8_t Input::byte() {
  if (rest_.empty()) return 0;
  const auto value = static_cast<uint8_t>(rest_.front());
  rest_.remove_prefix(1);
  return value;
}

uint16_t Input::u16() {
  // The low byte is read in a statement of its own, because the operands of | may be evaluated in
  // either order. Bytes 34 12 (hex) give 0x1234.
  const uint16_t low = byte();
  return static_cast<uint16_t>(low | byte() << 8);
}

uint32_t Input::u32() {
  const uint32_t low = u16();
  return low | static_cast<uint32_t>(u16()) << 16;
}

std::string Input::take(size_t count) {
  const size_t n = count < rest_.size() ? count : rest_.size();
  std::string bytes(rest_.substr(0, n));
  rest_.remove_prefix(n);
  return bytes;
}

std::string Input::rest() { return take(rest_.size()); }

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  for (;;) {
    // Neighbouring separators give an empty piece: "a\n\nb" splits into "a", "" and "b". An empty
    // separator would be found at 0 for ever, so it must not be passed.
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  pieces.emplace_back(text);
  return pieces;
}

fs::path new_temp_folder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp writes the final name over the X's, so pattern is the folder's path afterwards.
  if (!::mkdtemp(pattern.data())) check(false, "cannot make a folder under /tmp");
  return pattern;
}

void empty_folder(const fs::path& folder) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path(), ignored);
}

std::vector<std::string> entries_under(const fs::path& root) {
  std::vector<std::string> entries;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
    entries.push_back(fs::relative(entry.path(), root).generic_string());
  }
  return entries;
}

std::string read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void check(bool condition, const std::string& message) {
  if (condition) return;
  // The abort is what makes the fuzzer record the current input as a crash.
  std::fprintf(stderr, "fuzz check failed: %s\n", message.c_str());
  std::abort();
}

}  // namespace fuzz_support
