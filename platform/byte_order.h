/*
 * Converts 16-bit and 32-bit integers to and from little-endian bytes. Working with single bytes
 * and shifts makes the result independent of the host's byte order and of the address's alignment.
 * The caller provides the room: 2 or 4 bytes at the address.
 */
#pragma once
// Integers as DOS files store them: little-endian, the low byte first.
#include <cstdint>

namespace platform {

inline uint16_t load_le16(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  // The bytes 34 12 give 0x1234.
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t load_le32(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  // Each byte is widened before its shift, since a promoted int could not hold 0x80 << 24.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline void store_le16(void* at, uint16_t value) {
  auto* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void store_le32(void* at, uint32_t value) {
  auto* p = static_cast<uint8_t*>(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Appends to a std::string or a std::vector<uint8_t>.
template <typename Bytes>
void append_le16(Bytes& out, uint16_t value) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<typename Bytes::value_type>(value >> (8 * i)));
}

template <typename Bytes>
void append_le32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<typename Bytes::value_type>(value >> (8 * i)));
}

}  // namespace platform
