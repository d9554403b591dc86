#pragma once
// The PC character set (code page 437) and Unicode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// CP437 code to Unicode, with the glyphs of codes 0-31 and 127 (the text
// buffer shows glyphs, not control codes).
char32_t cp437_to_unicode(uint8_t code);
// Unicode to CP437; nullopt when the character has no code.
std::optional<uint8_t> unicode_to_cp437(char32_t ch);
void append_utf8(std::string& out, char32_t ch);
// The next character of UTF-8 text at `at`, which moves past it; nullopt
// for bytes that are no character (a stray or cut lead byte is taken
// alone, a sequence that encodes no character whole).
std::optional<char32_t> next_utf8_char(std::string_view text, size_t& at);
// The characters of UTF-8 text; nullopt for text that is not UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

}  // namespace platform
