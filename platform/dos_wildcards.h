#pragma once
// The two rules for "*" and "?" in this system, side by side: the one of
// the DOS directory search, where a pattern is read as the fields of an 8.3
// name, and the one of westdisk's member patterns, where "*" is any run of
// characters. "*" matches "READ.ME" by the second and not by the first.
#include <string_view>

namespace platform {

// The directory search (find_first): pattern and name as eight name and
// three extension characters; "?" takes any character or none, "*" fills
// the rest of its field with "?" (what follows it in the field is ignored).
// Letters are compared without regard to case.
bool search_pattern_matches(std::string_view pattern, std::string_view name);

// westdisk's member patterns, both UTF-8: "?" takes one character, "*" any
// run of them; a pattern that ends in ".*" also matches a name without an
// extension, as "*.*" does in DOS. Letters a-z are compared without regard
// to case. Text that is not UTF-8 matches only itself.
bool member_pattern_matches(std::string_view pattern, std::string_view name);

}  // namespace platform
