#pragma once
// The packer: the encoder side of the LZHUF coding that unpack_member reads.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The bare LZHUF bit stream of data (no header): a greedy longest-match
// parse over the whole ring. Throws std::length_error for data longer than
// 4 GiB - 8 KiB.
std::vector<uint8_t> lzhuf_encode(std::span<const uint8_t> data);

// A whole packed member: header, name and stream. The name is stored as it
// is (the tools check names before they pack). Throws std::length_error for
// a name longer than 65535 bytes or data that a member cannot hold.
std::vector<uint8_t> pack_member(std::string_view name, std::span<const uint8_t> data);
