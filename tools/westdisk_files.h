#pragma once
// westdisk's rules for names: the one name under which a stored name is
// shown and created, the stored name of a host file, and member choice by
// DOS wildcards.
#include <optional>
#include <string>
#include <string_view>

// Members are chosen by platform::member_pattern_matches.
#include "platform/dos_wildcards.h"

namespace westdisk {

// A stored name (PC character set) as the UTF-8 text that list shows and
// extract creates. Control bytes, which no allowed name holds, show as \xNN.
std::string utf8_name(std::string_view stored);

// The stored name of a host file name (UTF-8): each character as its code
// in the PC character set. nullopt when a character has none (or the text
// is not UTF-8).
std::optional<std::string> stored_name_of(std::string_view utf8);

// Whether a stored name is a DOS 8.3 name: 1-8 characters, optionally a dot
// and 1-3 more, none of them a blank or one of "*+,/:;<=>?[\]| or a dot.
bool is_dos_name(std::string_view stored);

}  // namespace westdisk
