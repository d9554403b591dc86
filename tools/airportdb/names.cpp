/*
 * Converts airport names from UTF-8 to code page 437 and back. utf8_to_cp437 decodes one character
 * at a time and picks its replacement from a table of ASCII spellings or from the code page
 * itself; airport_name builds on it to get a name that fits the index's length limit.
 * cp437_to_utf8 maps byte by byte, so marks dropped on the way in do not come back.
 */
#include "tools/airportdb/names.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "airport_data/index_format.h"
#include "platform/cp437.h"

namespace airportdb {

namespace {

// ascii may be empty or longer than one character: the soft hyphen 0x00AD vanishes and 0x0152
// becomes "OE", so the output can be shorter or longer than the count of characters read.
struct Transliteration {
  char32_t ch;
  const char* ascii;
};

// Characters that code page 437 lacks, by code point. Letters with marks
// become their base letters.
constexpr Transliteration kTransliterations[] = {
    {0x00A0, " "},  {0x00AD, ""},   {0x00B4, "'"},  {0x00A9, "(C)"}, {0x00AE, "(R)"}, {0x00C0, "A"},
    {0x00C1, "A"},  {0x00C2, "A"},  {0x00C3, "A"},  {0x00C8, "E"},   {0x00CA, "E"},   {0x00CB, "E"},
    {0x00CC, "I"},  {0x00CD, "I"},  {0x00CE, "I"},  {0x00CF, "I"},   {0x00D0, "D"},   {0x00D2, "O"},
    {0x00D3, "O"},  {0x00D4, "O"},  {0x00D5, "O"},  {0x00D7, "x"},   {0x00D8, "O"},   {0x00D9, "U"},
    {0x00DA, "U"},  {0x00DB, "U"},  {0x00DD, "Y"},  {0x00DE, "Th"},  {0x00E3, "a"},   {0x00F0, "d"},
    {0x00F5, "o"},  {0x00F8, "o"},  {0x00FD, "y"},  {0x00FE, "th"},  {0x0100, "A"},   {0x0101, "a"},
    {0x0102, "A"},  {0x0103, "a"},  {0x0104, "A"},  {0x0105, "a"},   {0x0106, "C"},   {0x0107, "c"},
    {0x0108, "C"},  {0x0109, "c"},  {0x010A, "C"},  {0x010B, "c"},   {0x010C, "C"},   {0x010D, "c"},
    {0x010E, "D"},  {0x010F, "d"},  {0x0110, "D"},  {0x0111, "d"},   {0x0112, "E"},   {0x0113, "e"},
    {0x0114, "E"},  {0x0115, "e"},  {0x0116, "E"},  {0x0117, "e"},   {0x0118, "E"},   {0x0119, "e"},
    {0x011A, "E"},  {0x011B, "e"},  {0x011C, "G"},  {0x011D, "g"},   {0x011E, "G"},   {0x011F, "g"},
    {0x0120, "G"},  {0x0121, "g"},  {0x0122, "G"},  {0x0123, "g"},   {0x0124, "H"},   {0x0125, "h"},
    {0x0126, "H"},  {0x0127, "h"},  {0x0128, "I"},  {0x0129, "i"},   {0x012A, "I"},   {0x012B, "i"},
    {0x012C, "I"},  {0x012D, "i"},  {0x012E, "I"},  {0x012F, "i"},   {0x0130, "I"},   {0x0131, "i"},
    {0x0132, "IJ"}, {0x0133, "ij"}, {0x0134, "J"},  {0x0135, "j"},   {0x0136, "K"},   {0x0137, "k"},
    {0x0138, "k"},  {0x0139, "L"},  {0x013A, "l"},  {0x013B, "L"},   {0x013C, "l"},   {0x013D, "L"},
    {0x013E, "l"},  {0x013F, "L"},  {0x0140, "l"},  {0x0141, "L"},   {0x0142, "l"},   {0x0143, "N"},
    {0x0144, "n"},  {0x0145, "N"},  {0x0146, "n"},  {0x0147, "N"},   {0x0148, "n"},   {0x0149, "'n"},
    {0x014A, "N"},  {0x014B, "n"},  {0x014C, "O"},  {0x014D, "o"},   {0x014E, "O"},   {0x014F, "o"},
    {0x0150, "O"},  {0x0151, "o"},  {0x0152, "OE"}, {0x0153, "oe"},  {0x0154, "R"},   {0x0155, "r"},
    {0x0156, "R"},  {0x0157, "r"},  {0x0158, "R"},  {0x0159, "r"},   {0x015A, "S"},   {0x015B, "s"},
    {0x015C, "S"},  {0x015D, "s"},  {0x015E, "S"},  {0x015F, "s"},   {0x0160, "S"},   {0x0161, "s"},
    {0x0162, "T"},  {0x0163, "t"},  {0x0164, "T"},  {0x0165, "t"},   {0x0166, "T"},   {0x0167, "t"},
    {0x0168, "U"},  {0x0169, "u"},  {0x016A, "U"},  {0x016B, "u"},   {0x016C, "U"},   {0x016D, "u"},
    {0x016E, "U"},  {0x016F, "u"},  {0x0170, "U"},  {0x0171, "u"},   {0x0172, "U"},   {0x0173, "u"},
    {0x0174, "W"},  {0x0175, "w"},  {0x0176, "Y"},  {0x0177, "y"},   {0x0178, "Y"},   {0x0179, "Z"},
    {0x017A, "z"},  {0x017B, "Z"},  {0x017C, "z"},  {0x017D, "Z"},   {0x017E, "z"},   {0x017F, "s"},
    {0x02BB, "'"},  {0x02BC, "'"},  // the Hawaiian okina and the apostrophe letter
    {0x2002, " "},  {0x2003, " "},  {0x2009, " "},  {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},
    {0x2013, "-"},  {0x2014, "-"},  {0x2015, "-"},  {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},
    {0x201B, "'"},  {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""},  {0x2026, "..."}, {0x202F, " "},
    {0x2032, "'"},  {0x2033, "\""},
};

// The result is a view into the caller's text, which must still exist when it is used. Text of
// blanks alone gives an empty view.
std::string_view trim_blanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string utf8_to_cp437(std::string_view utf8) {
  std::string out;
  // The loop has no step of its own: next_utf8_char has to move at forward, past malformed bytes
  // as well, or the loop would not end.
  for (size_t at = 0; at < utf8.size();) {
    std::optional<char32_t> ch = platform::next_utf8_char(utf8, at);
    if (!ch) {
      out += '?';
    } else if (*ch < 0x20 || *ch == 0x7F || (*ch >= 0x80 && *ch < 0xA0)) {
      out += ' ';
    } else if (auto entry = std::find_if(std::begin(kTransliterations), std::end(kTransliterations),
                                         [&](const Transliteration& t) { return t.ch == *ch; });
               entry != std::end(kTransliterations)) {
      // The table is asked before the code page, so an entry there wins even over a character that
      // has a code.
      out += entry->ascii;
    } else if (std::optional<uint8_t> code = platform::unicode_to_cp437(*ch)) {
      out += static_cast<char>(*code);
    } else {
      out += '?';
    }
  }
  return out;
}

std::string airport_name(std::string_view utf8) {
  std::string name(trim_blanks(utf8_to_cp437(utf8)));
  // The limit counts CP437 bytes, so the cut comes after the conversion; cutting the UTF-8 could
  // split a character. A cut just behind a blank, as when byte 50 is one, leaves a shorter name
  // after the second trim.
  if (name.size() > airport_files::kNameBytes)
    name = std::string(trim_blanks(name.substr(0, airport_files::kNameBytes)));
  return name;
}

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  // char may be signed: without the cast the byte 0x82 (é) would arrive as a negative number
  // instead of 130.
  for (char c : cp437) platform::append_utf8(out, platform::cp437_to_unicode(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace airportdb
