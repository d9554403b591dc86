#include "archive/unpack.h"

#include "archive/lzhuf_decoder.h"
#include "archive/packed_file.h"
#include "platform/dos.h"

namespace {

// The one decoder state of the installer, reset for every member.
lzhuf::Decoder decoder;

}  // namespace

int unpack_member(const PackedSource& source) { return unpack_member(source, HeldBytes{}); }

int unpack_member(const PackedSource& source, HeldBytes held) {
  const packed_file::MemberHead head = packed_file::read_member_head(source);
  if (head.name_check != packed_file::NameCheck::kAllowed) return 1;

  dos::File* file = dos::open(head.name, "wb");
  if (file == nullptr) return 1;
  if (head.header.unpacked_size != 0) {
    // Write failures are not looked at here; closing the file reports them.
    decoder.decode(
        source, head.header.packed_size, head.header.unpacked_size,
        [file](const uint8_t* bytes, size_t count) {
          dos::write(bytes, 1, count, file);
          return true;
        },
        false, held);
  }
  return dos::close(file);
}
