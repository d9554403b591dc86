#pragma once
// The container of a packed member: its 22-byte header and stored name, and
// the rule for which stored names may be created.
#include <cstdint>
#include <string_view>

#include "archive/packed_source.h"

namespace packed_file {

constexpr int kHeaderSize = 22;
constexpr int kMaxNameLength = 127;
constexpr uint8_t kSignature[2] = {0x44, 0x4D};
constexpr uint16_t kFormatTag = 0x01FF;

// Byte offsets within the header (integers little-endian).
constexpr int kSignatureOffset = 0;
constexpr int kFormatTagOffset = 2;
constexpr int kUnpackedSizeOffset = 4;
constexpr int kPackedSizeOffset = 8;
constexpr int kReservedOffset = 12;  // 8 bytes, never read
constexpr int kNameLengthOffset = 20;

struct Header {
  uint32_t unpacked_size = 0;
  uint32_t packed_size = 0;  // no meaning when unpacked_size is 0
  uint16_t name_length = 0;
};

Header parse_header(const uint8_t* bytes);                // kHeaderSize bytes
void write_header(const Header& header, uint8_t* bytes);  // kHeaderSize bytes, reserved zero

// Why a stored name may not be created, kAllowed when it may. A stored name
// names a file in the current directory and nothing else: no drive, no
// folder, no parent, no control characters, no DOS device, and nothing DOS
// itself could not create or would fold into another name.
enum class NameCheck {
  kAllowed,
  kBadLength,  // 0, or more than kMaxNameLength
  kDrive,      // a colon
  kSeparator,  // a backslash or a slash
  kParent,     // ".."
  kControl,    // a byte below 32, or 127
  kDevice,     // PRN, CON, AUX, NUL, CLOCK$, COM1-COM4, LPT1-LPT3, with or without extension
  kForbidden,  // one of "*+,;<=>?[]| which DOS refuses in names
  kTrailing,   // a dot or a space at the end, which DOS drops
};
NameCheck check_name(std::string_view name);
const char* describe(NameCheck check);

// The header and stored name of a member as they come from its source.
struct MemberHead {
  Header header;
  char name[kMaxNameLength + 1] = {};  // zero-terminated
  NameCheck name_check = NameCheck::kAllowed;
};
// Requests the header, then (when its length is allowed) the name. A name
// of a refused length is not requested, so the source is left after the
// header; otherwise after the name.
MemberHead read_member_head(const PackedSource& source);

}  // namespace packed_file
