/*
 * Converts a member's header between bytes and numbers, and judges whether its stored name may be
 * created. Reading a member pulls the header first, since the name's length stands in it, and then
 * the name, which is judged at once. The verdict is returned with the data rather than thrown, so
 * the caller has to look at it before using the name.
 */
#include "archive/packed_file.h"

#include <cstring>

#include "platform/byte_order.h"
#include "platform/letter_case.h"

namespace packed_file {

namespace {

// DOS opens a device whatever extension follows its name, and pads names
// with spaces, so "nul.txt" and "NUL  " are the device as well.
bool is_device_name(std::string_view name) {
  // Without a dot, find gives npos and substr takes the whole name. "nul .txt" is cut to "nul "
  // here and to "nul" by the loop, which then matches NUL.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::string_view kDevices[] = {"PRN",  "CON",  "AUX",  "NUL",  "CLOCK$", "COM1",
                                                  "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
  for (std::string_view device : kDevices) {
    if (platform::equal_ignoring_case(base, device)) return true;
  }
  return false;
}

}  // namespace

Header parse_header(const uint8_t* bytes) {
  Header header;
  header.unpacked_size = platform::load_le32(bytes + kUnpackedSizeOffset);
  header.packed_size = platform::load_le32(bytes + kPackedSizeOffset);
  header.name_length = platform::load_le16(bytes + kNameLengthOffset);
  return header;
}

void write_header(const Header& header, uint8_t* bytes) {
  // Clears the 8 reserved bytes at 12 to 19, which no store below touches.
  std::memset(bytes, 0, kHeaderSize);
  bytes[kSignatureOffset] = kSignature[0];
  bytes[kSignatureOffset + 1] = kSignature[1];
  platform::store_le16(bytes + kFormatTagOffset, kFormatTag);
  platform::store_le32(bytes + kUnpackedSizeOffset, header.unpacked_size);
  platform::store_le32(bytes + kPackedSizeOffset, header.packed_size);
  platform::store_le16(bytes + kNameLengthOffset, header.name_length);
}

NameCheck check_name(std::string_view name) {
  if (name.empty() || name.size() > static_cast<size_t>(kMaxNameLength)) return NameCheck::kBadLength;
  for (char c : name) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return NameCheck::kControl;
    if (c == ':') return NameCheck::kDrive;
    if (c == '\\' || c == '/') return NameCheck::kSeparator;
  }
  // Tested before the trailing dot, so that "a.." is reported as kParent and not kTrailing.
  if (name.find("..") != std::string_view::npos) return NameCheck::kParent;
  if (is_device_name(name)) return NameCheck::kDevice;
  if (name.find_first_of("\"*+,;<=>?[]|") != std::string_view::npos) return NameCheck::kForbidden;
  if (name.back() == '.' || name.back() == ' ') return NameCheck::kTrailing;
  return NameCheck::kAllowed;
}

const char* describe(NameCheck check) {
  switch (check) {
    case NameCheck::kAllowed: return "allowed";
    case NameCheck::kBadLength: return "name length outside 1 to 127";
    case NameCheck::kDrive: return "name holds a drive";
    case NameCheck::kSeparator: return "name holds a folder separator";
    case NameCheck::kParent: return "name holds \"..\"";
    case NameCheck::kControl: return "name holds a control character";
    case NameCheck::kDevice: return "name is a DOS device";
    case NameCheck::kForbidden: return "name holds a character DOS does not allow";
    case NameCheck::kTrailing: return "name ends in a dot or a space";
  }
  return "unknown";
}

MemberHead read_member_head(const PackedSource& source) {
  MemberHead head;
  uint8_t bytes[kHeaderSize] = {};
  source(bytes, kHeaderSize);
  head.header = parse_header(bytes);
  const uint16_t length = head.header.name_length;
  if (length == 0 || length > kMaxNameLength) {
    head.name_check = NameCheck::kBadLength;
    return head;
  }
  source(reinterpret_cast<uint8_t*>(head.name), length);
  // The length is at most 127 here, so the terminator lands at the latest in the last of the
  // array's 128 places.
  head.name[length] = '\0';
  // Passing the length keeps a zero byte inside the name in view of the check, which refuses it as
  // a control character.
  head.name_check = check_name(std::string_view(head.name, length));
  return head;
}

}  // namespace packed_file
