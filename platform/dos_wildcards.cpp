/*
 * Matches names against "*" and "?" patterns in two independent ways. The directory search lays
 * pattern and name out as eleven blank-padded characters and compares them place by place. The
 * member match decodes both to code points, so that "?" takes a whole character, and backtracks
 * over each "*".
 */
#include "platform/dos_wildcards.h"

#include <array>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/letter_case.h"

namespace platform {

namespace {

// The eleven characters of a name or pattern as DOS compares them: eight
// for the name and three for the extension, padded with blanks, "*" filling
// the rest of its part with "?".
std::array<char, 11> fcb_form(std::string_view text) {
  std::array<char, 11> out;
  out.fill(' ');
  size_t dot = text.rfind('.');
  // Splitting these at their last dot would leave an empty name part, so they stay whole in the
  // name field.
  if (text == "." || text == "..") dot = std::string_view::npos;
  std::string_view base = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    // Characters beyond the width are dropped: "LONGFILENAME.TXT" compares as "LONGFILE.TXT".
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = platform::ascii_upper(part[i]);
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

char32_t fold_case(char32_t ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; }

bool match_from(const std::u32string& pattern, size_t p, const std::u32string& name, size_t n) {
  while (p < pattern.size()) {
    if (pattern[p] == U'*') {
      while (p < pattern.size() && pattern[p] == U'*') ++p;
      if (p == pattern.size()) return true;
      // The star takes nothing at first, then one character more each time: "a*b" on "acb" fails
      // at "c" and succeeds at "b".
      for (size_t from = n; from <= name.size(); ++from) {
        if (match_from(pattern, p, name, from)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    if (pattern[p] != U'?' && fold_case(pattern[p]) != fold_case(name[n])) return false;
    ++p;
    ++n;
  }
  return n == name.size();
}

}  // namespace

bool search_pattern_matches(std::string_view pattern, std::string_view name) {
  const std::array<char, 11> p = fcb_form(pattern);
  const std::array<char, 11> n = fcb_form(name);
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

bool member_pattern_matches(std::string_view pattern, std::string_view name) {
  const std::optional<std::u32string> p = decode_utf8(pattern);
  const std::optional<std::u32string> n = decode_utf8(name);
  if (!p || !n) return pattern == name;
  if (match_from(*p, 0, *n, 0)) return true;
  // "READ*.*" fails on "README" for want of a dot, then matches as "READ*".
  if (p->size() >= 2 && p->ends_with(U".*") && n->find(U'.') == std::u32string::npos) {
    return match_from(p->substr(0, p->size() - 2), 0, *n, 0);
  }
  return false;
}

}  // namespace platform
