#pragma once
// Airport names between the sources' UTF-8 and the PC character set that
// tavo shows.
#include <string>
#include <string_view>

namespace airportdb {

// UTF-8 text in CP437: characters with a code keep it, other letters lose
// their marks (ō to o), dashes, quotes and blanks of other kinds become
// their ASCII forms, control characters become blanks and anything else,
// malformed bytes included, becomes "?".
std::string utf8_to_cp437(std::string_view utf8);

// A stored airport name: the text in CP437 without leading and trailing
// blanks, cut to at most 50 bytes (and trimmed again after the cut).
std::string airport_name(std::string_view utf8);

// CP437 bytes as UTF-8, for output.
std::string cp437_to_utf8(std::string_view cp437);

}  // namespace airportdb
