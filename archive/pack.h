#pragma once
// The packer: the encoder side of the LZHUF coding that unpack_member reads.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The bare LZHUF bit stream of data (no header).
std::vector<uint8_t> lzhuf_encode(std::span<const uint8_t> data);

// A whole packed member: header, name and stream.
std::vector<uint8_t> pack_member(std::string_view name, std::span<const uint8_t> data);
