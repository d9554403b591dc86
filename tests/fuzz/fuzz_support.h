#pragma once
// What the fuzz targets share: reading a fuzz input piece by piece, folders
// emptied between runs, and checks that stop the fuzzer with a message.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_support {

// Bytes taken from the front of a fuzz input; zeros once it is used up.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  uint8_t byte();
  uint16_t u16();  // little-endian
  uint32_t u32();
  std::string take(size_t count);  // up to count bytes
  std::string rest();              // all that is left
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// The pieces of text between the separators (one piece when there is none).
std::vector<std::string> split(std::string_view text, std::string_view separator);

// A new empty folder under /tmp, its name starting with prefix.
std::filesystem::path new_temp_folder(const std::string& prefix);
// Removes everything inside folder; the folder itself stays.
void empty_folder(const std::filesystem::path& folder);
// Every file and folder under root, as paths relative to it with "/".
std::vector<std::string> entries_under(const std::filesystem::path& root);
std::string read_host_file(const std::filesystem::path& path);  // "" when missing

// Stops the fuzzer with the message when the condition does not hold.
void check(bool condition, const std::string& message);

}  // namespace fuzz_support
