/*
 * Packs bytes held in memory into a member laid out as header, name and stream, the stream being
 * gathered from a StreamEncoder through a sink that appends each piece. Sizes are tested before
 * they are narrowed to the header's fields.
 */
#include "archive/pack.h"

#include <algorithm>
#include <stdexcept>

#include "archive/lzhuf_encoder.h"
#include "archive/packed_file.h"

std::vector<uint8_t> lzhuf_encode(std::span<const uint8_t> data) {
  std::vector<uint8_t> stream;
  stream.reserve(data.size() / 2 + 16);
  lzhuf::StreamEncoder encoder(
      [&](const uint8_t* bytes, size_t count) { stream.insert(stream.end(), bytes, bytes + count); });
  encoder.write(data);
  encoder.finish();
  return stream;
}

std::vector<uint8_t> pack_member(std::string_view name, std::span<const uint8_t> data) {
  if (name.size() > 0xFFFF) throw std::length_error("stored name longer than 65535 bytes");
  // Keeps the size within its 32-bit field. Data just under this limit but past 4 GiB - 8 KiB gets
  // through here and makes the encoder's write throw instead.
  if (data.size() > 0xFFFFFFFFu) throw std::length_error("file longer than 4 GiB - 1");

  std::vector<uint8_t> stream;
  // Empty data gets no stream, so packed_size stays 0 and the member ends after the name.
  if (!data.empty()) stream = lzhuf_encode(data);
  if (stream.size() > 0xFFFFFFFFu) throw std::length_error("packed stream longer than 4 GiB - 1");

  packed_file::Header header;
  header.unpacked_size = static_cast<uint32_t>(data.size());
  header.packed_size = static_cast<uint32_t>(stream.size());
  header.name_length = static_cast<uint16_t>(name.size());

  std::vector<uint8_t> member(packed_file::kHeaderSize + name.size() + stream.size());
  packed_file::write_header(header, member.data());
  std::copy(name.begin(), name.end(), member.begin() + packed_file::kHeaderSize);
  std::copy(stream.begin(), stream.end(),
            member.begin() + packed_file::kHeaderSize + static_cast<ptrdiff_t>(name.size()));
  return member;
}
