#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/cp437.h"
#include "platform/letter_case.h"

namespace platform {

namespace {

constexpr uint8_t kEsc = 0x1B;

// The scan code of the key that types each printable ASCII character
// (shifted characters share their key's code).
constexpr std::array<uint8_t, 128> kScanOfChar = [] {
  std::array<uint8_t, 128> t{};
  const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; rows[r][i]; ++i) {
      t[static_cast<uint8_t>(rows[r][i])] = static_cast<uint8_t>(first[r] + i);
      t[static_cast<uint8_t>(shifted[r][i])] = static_cast<uint8_t>(first[r] + i);
    }
  }
  t[' '] = scan::kSpace;
  return t;
}();

// Parameters of a CSI sequence: "1;5" gives 1 and 5; an empty one is 0.
int first_parameter(std::string_view params) {
  int value = 0;
  std::from_chars(params.data(), params.data() + params.size(), value);
  return value;
}

// The keys of the "ESC [ n ~" family (VT220, xterm, rxvt).
std::optional<PcKey> tilde_key(int number) {
  switch (number) {
    case 1:
    case 7: return extended(scan::kHome);
    case 2: return extended(scan::kIns);
    case 3: return extended(scan::kDel);
    case 4:
    case 8: return extended(scan::kEnd);
    case 5: return extended(scan::kPgUp);
    case 6: return extended(scan::kPgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return extended(static_cast<uint8_t>(scan::kF1 + number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return extended(static_cast<uint8_t>(scan::kF1 + 5 + number - 17));
    default: return std::nullopt;  // F11, F12, paste brackets and the like
  }
}

// Final bytes shared by the CSI and SS3 forms: cursor keys, Home, End, F1-F4.
std::optional<PcKey> cursor_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
    case 'a': return extended(scan::kUp);
    case 'B':
    case 'b': return extended(scan::kDown);
    case 'C':
    case 'c': return extended(scan::kRight);
    case 'D':
    case 'd': return extended(scan::kLeft);
    case 'H': return extended(scan::kHome);
    case 'F': return extended(scan::kEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return extended(static_cast<uint8_t>(scan::kF1 + final_byte - 'P'));
    default: return std::nullopt;
  }
}

// SS3 keypad keys of the application keypad mode: the character with the
// keypad's scan code.
std::optional<PcKey> keypad_key(uint8_t final_byte) {
  static constexpr uint8_t kDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (final_byte >= 'p' && final_byte <= 'y')
    return PcKey{static_cast<uint8_t>('0' + final_byte - 'p'), kDigitScan[final_byte - 'p']};
  switch (final_byte) {
    case 'M': return PcKey{13, scan::kEnter};
    case 'j': return PcKey{'*', 0x37};
    case 'k': return PcKey{'+', 0x4E};
    case 'l': return PcKey{',', 0x33};
    case 'm': return PcKey{'-', 0x4A};
    case 'n': return PcKey{'.', 0x53};
    case 'o': return PcKey{'/', 0x35};
    case 'X': return PcKey{'=', 0x0D};
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<PcKey> key_for_byte(uint8_t byte) {
  if (byte >= 0x80 || byte == kEsc) return std::nullopt;
  switch (byte) {
    case 0x00: return extended(scan::kCtrl2);
    case 0x08:
    case 0x7F: return PcKey{8, scan::kBackspace};
    case 0x09: return PcKey{9, scan::kTab};
    case 0x0A:
    case 0x0D: return PcKey{13, scan::kEnter};
    case 0x1C: return PcKey{0x1C, 0x2B};  // Ctrl-Backslash
    case 0x1D: return PcKey{0x1D, 0x1B};  // Ctrl-]
    case 0x1E: return PcKey{0x1E, 0x07};  // Ctrl-^ (Ctrl-6)
    case 0x1F: return PcKey{0x1F, 0x0C};  // Ctrl-_ (Ctrl-minus)
    default: break;
  }
  if (byte < 0x20) return PcKey{byte, kScanOfChar['a' + byte - 1]};  // Ctrl-letter
  return PcKey{byte, kScanOfChar[byte]};
}

std::optional<PcKey> alt_key_for(uint8_t ch) {
  ch = static_cast<uint8_t>(ascii_lower(static_cast<char>(ch)));
  if (ch >= 'a' && ch <= 'z') return extended(kScanOfChar[ch]);
  if (ch >= '1' && ch <= '9') return extended(static_cast<uint8_t>(scan::kAlt1 + ch - '1'));
  if (ch == '0') return extended(static_cast<uint8_t>(scan::kAlt1 + 9));
  if (ch == '-') return extended(scan::kAltMinus);
  if (ch == '=') return extended(scan::kAltEquals);
  return std::nullopt;
}

// ---- KeyDecoder ----

void KeyDecoder::feed(std::string_view bytes, Millis now) {
  if (bytes.empty()) return;
  advance(now);
  last_byte_ = now;
  for (char c : bytes) feed_byte(static_cast<uint8_t>(c));
}

void KeyDecoder::advance(Millis now) {
  if (!escape_.empty() && now - last_byte_ >= kEscapeWait) complete_escape();
}

void KeyDecoder::finish() {
  if (!escape_.empty()) complete_escape();
  utf8_.clear();
}

std::optional<Millis> KeyDecoder::deadline() const {
  if (escape_.empty()) return std::nullopt;
  return last_byte_ + kEscapeWait;
}

bool KeyDecoder::holds(uint8_t ascii) const {
  return std::any_of(keys_.begin(), keys_.end(), [ascii](const PcKey& key) { return key.ascii == ascii; });
}

std::optional<PcKey> KeyDecoder::take() {
  if (keys_.empty()) return std::nullopt;
  PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::feed_byte(uint8_t byte) {
  if (!escape_.empty()) {
    feed_escape(byte);
    return;
  }
  if (!utf8_.empty()) {
    feed_utf8(byte);
    return;
  }
  if (byte == kEsc) {
    escape_.push_back(static_cast<char>(byte));
  } else if (byte >= 0x80) {
    feed_utf8(byte);
  } else if (auto key = key_for_byte(byte)) {
    emit(*key);
  }
}

void KeyDecoder::feed_escape(uint8_t byte) {
  const size_t length = escape_.size();
  if (length == 1) {
    if (byte == '[' || byte == 'O') {
      escape_.push_back(static_cast<char>(byte));
      return;
    }
    escape_.clear();
    if (byte == kEsc) {  // Esc twice: the first stands alone
      emit(PcKey{27, scan::kEsc});
      escape_.push_back(static_cast<char>(byte));
    } else if (byte >= 0x80) {  // Alt with a non-ASCII character
      drop_utf8_ = true;
      feed_utf8(byte);
    } else if (byte < 0x20 || byte == 0x7F) {  // Alt with Enter, Ctrl-C...: the key alone
      feed_byte(byte);
    } else if (auto key = alt_key_for(byte)) {
      emit(*key);
    }
    return;
  }

  const bool csi = escape_[1] == '[';
  // The Linux console's F1-F5: ESC [ [ A ... ESC [ [ E.
  if (csi && escape_ == "\x1b[[") {
    escape_.clear();
    if (byte >= 'A' && byte <= 'E') emit(extended(static_cast<uint8_t>(scan::kF1 + byte - 'A')));
    return;
  }
  if (csi && length == 2 && byte == '[') {
    escape_.push_back('[');
    return;
  }
  constexpr size_t kLongestSequence = 32;  // anything longer is not a key
  const bool parameter = byte >= 0x30 && byte <= 0x3F;
  const bool intermediate = byte >= 0x20 && byte <= 0x2F;
  const bool final_byte = byte >= 0x40 && byte <= 0x7E;
  if (csi && byte == '$' && length > 2) {  // rxvt's shifted "ESC [ 3 $"
    std::string params = escape_.substr(2);
    escape_.clear();
    if (auto key = tilde_key(first_parameter(params))) emit(*key);
    return;
  }
  if (parameter || intermediate) {
    if (length < kLongestSequence) escape_.push_back(static_cast<char>(byte));
    return;
  }
  if (final_byte) {
    if (csi)
      finish_csi(byte);
    else
      finish_ss3(byte);
    return;
  }
  // Not part of a sequence: drop what came so far, take the byte afresh.
  escape_.clear();
  feed_byte(byte);
}

void KeyDecoder::finish_csi(uint8_t final_byte) {
  std::string body = escape_.substr(2);
  escape_.clear();
  // Private forms ("ESC [ ? ...", "ESC [ < ...") are reports, not keys.
  if (!body.empty() && body[0] >= 0x3C && body[0] <= 0x3F) return;
  for (char c : body)
    if (c >= 0x20 && c <= 0x2F) return;  // intermediates: not a key either
  std::optional<PcKey> key;
  if (final_byte == '~' || final_byte == '^' || final_byte == '@') {
    key = tilde_key(first_parameter(body));
  } else if (final_byte == 'Z') {
    key = extended(scan::kTab);  // Shift-Tab
  } else {
    key = cursor_key(final_byte);
  }
  if (key) emit(*key);
}

void KeyDecoder::finish_ss3(uint8_t final_byte) {
  escape_.clear();
  if (auto key = cursor_key(final_byte))
    emit(*key);
  else if (auto pad = keypad_key(final_byte))
    emit(*pad);
}

void KeyDecoder::complete_escape() {
  std::string pending;
  pending.swap(escape_);
  if (pending == "\x1b") {
    emit(PcKey{27, scan::kEsc});
  } else if (pending.size() == 2) {  // Alt-[ has no key; Alt-O does
    if (auto key = alt_key_for(static_cast<uint8_t>(pending[1]))) emit(*key);
  }
  // A sequence cut off after its parameters is dropped.
}

void KeyDecoder::feed_utf8(uint8_t byte) {
  if (utf8_.empty()) {
    if (byte >= 0xC2 && byte <= 0xDF)
      utf8_length_ = 2;
    else if (byte >= 0xE0 && byte <= 0xEF)
      utf8_length_ = 3;
    else if (byte >= 0xF0 && byte <= 0xF4)
      utf8_length_ = 4;
    else {  // a stray continuation byte or an invalid lead byte
      drop_utf8_ = false;
      return;
    }
    utf8_.push_back(static_cast<char>(byte));
    return;
  }
  if ((byte & 0xC0) != 0x80) {  // cut short: drop it, take the byte afresh
    utf8_.clear();
    drop_utf8_ = false;
    feed_byte(byte);
    return;
  }
  utf8_.push_back(static_cast<char>(byte));
  if (utf8_.size() < utf8_length_) return;

  char32_t ch = static_cast<uint8_t>(utf8_[0]) & (0xFF >> (utf8_length_ + 1));
  for (size_t i = 1; i < utf8_.size(); ++i) ch = (ch << 6) | (static_cast<uint8_t>(utf8_[i]) & 0x3F);
  utf8_.clear();
  const bool drop = drop_utf8_;
  drop_utf8_ = false;
  // Overlong forms and surrogates are not characters.
  const bool overlong = (utf8_length_ == 3 && ch < 0x800) || (utf8_length_ == 4 && ch < 0x10000);
  if (drop || overlong || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return;
  // Typed characters outside ASCII give their upper-half code with no scan
  // code, as Alt and the keypad type them on a PC.
  std::optional<uint8_t> code = unicode_to_cp437(ch);
  if (code && *code >= 0x80) emit(PcKey{*code, 0});
}

// ---- KeyReader ----

bool KeyReader::pump(std::optional<Millis> timeout) {
  std::string bytes;
  KeyboardInput::Status status = source_.read(bytes, timeout);
  Millis now = source_.now();
  switch (status) {
    case KeyboardInput::Status::kData: decoder_.feed(bytes, now); break;
    case KeyboardInput::Status::kTimeout: decoder_.advance(now); break;
    case KeyboardInput::Status::kEnded:
      decoder_.feed(bytes, now);
      decoder_.finish();
      ended_ = true;
      break;
    case KeyboardInput::Status::kWoken: decoder_.feed(bytes, now); return false;
  }
  return true;
}

std::optional<PcKey> KeyReader::wait() {
  while (!decoder_.has_key() && !ended_) {
    std::optional<Millis> timeout;
    if (auto deadline = decoder_.deadline()) {
      Millis left = *deadline - source_.now();
      timeout = left > Millis{0} ? left : Millis{0};
    }
    if (!pump(timeout)) break;
  }
  return decoder_.take();
}

bool KeyReader::ready() {
  if (!decoder_.has_key() && !ended_) {
    pump(Millis{0});
    decoder_.advance(source_.now());
  }
  return decoder_.has_key() || ended_;
}

bool KeyReader::holds(uint8_t ascii) {
  if (!ended_) {
    pump(Millis{0});
    decoder_.advance(source_.now());
  }
  return decoder_.holds(ascii);
}

}  // namespace platform
