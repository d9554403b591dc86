#include "installer/unpack.h"

#include "archive/lzhuf_decoder.h"
#include "archive/packed_file.h"
#include "platform/dos.h"

namespace installer {

namespace {

// The one decoder state of the installer, reset for every member.
lzhuf::Decoder decoder;

}  // namespace

int unpack_member(const PackedSource& source) { return unpack_member(source, HeldBytes{}); }

int unpack_member(const PackedSource& source, HeldBytes held, const std::function<void()>& after_output) {
  const packed_file::MemberHead head = packed_file::read_member_head(source);
  if (head.name_check != packed_file::NameCheck::kAllowed) return 1;

  dos::File* file = dos::open(head.name, "wb");
  if (file == nullptr) return 1;
  bool cut_short = false;
  if (head.header.unpacked_size != 0) {
    // Write failures are not looked at here; closing the file reports them.
    // A stream that runs out would only go on to write zeros' worth of
    // codes up to unpacked_size: decoding stops as soon as that shows, and
    // the file is not kept.
    const lzhuf::DecodeResult result = decoder.decode(
        source, head.header.packed_size, head.header.unpacked_size,
        [file, &after_output](const uint8_t* bytes, size_t count) {
          dos::write(bytes, 1, count, file);
          if (after_output) after_output();
          return true;
        },
        true, held);
    cut_short = result.used_past_stream;
  }
  const int closed = dos::close(file);
  if (cut_short) {
    dos::remove(head.name);
    return 1;
  }
  return closed;
}

}  // namespace installer
