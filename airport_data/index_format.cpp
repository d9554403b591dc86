/*
 * Decides where a name belongs in the index: bucket_number picks the bucket and compare_names the
 * place within it. Both work on text without the zero byte that ends a field.
 */
#include "airport_data/index_format.h"

#include <cstring>

#include "platform/letter_case.h"

namespace airport_files {

int bucket_code(char c) {
  int value = static_cast<signed char>(platform::ascii_upper(c));
  if (value < '0') return 0;  // also the bytes 0x80-0xFF, negative here
  if (value <= '9') return value - '0';
  return value - 0x37;
}

uint16_t bucket_number(std::string_view name) {
  if (name.empty()) return 0;
  // "K9" gives 36 x 20 + 9 = 729; "ZZ" gives 1295, the highest bucket.
  int number = 36 * bucket_code(name[0]);
  if (name.size() >= 2) number += bucket_code(name[1]);
  return static_cast<uint16_t>(number);
}

namespace {
unsigned fold(char c) { return static_cast<unsigned char>(platform::ascii_lower(c)); }
}  // namespace

int compare_names(std::string_view a, std::string_view b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    unsigned x = fold(a[i]);
    unsigned y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string_view name_field(const uint8_t* field) {
  const char* text = reinterpret_cast<const char*>(field);
  // A full field has no zero byte; end is then null and all 50 bytes count.
  const void* end = std::memchr(text, 0, kNameBytes);
  size_t length = end ? static_cast<const char*>(end) - text : kNameBytes;
  return std::string_view(text, length);
}

}  // namespace airport_files
