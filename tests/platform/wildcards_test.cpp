// The two wildcard rules side by side: each row gives what the directory
// search and what westdisk's member patterns make of one pattern and name.
#include "platform/dos_wildcards.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Wildcards, TheSearchRuleAndTheMemberRuleSideBySide) {
  struct Case {
    const char* pattern;
    const char* name;
    bool search;  // platform::search_pattern_matches
    bool member;  // platform::member_pattern_matches
  } cases[] = {
      {"*.APD", "EAST.APD", true, true},
      {"*.APD", "east.apd", true, true},
      {"*.APD", "USA.LUP", false, false},
      {"*.APD", "APD", false, false},
      {"*", "README", true, true},
      // "*" stops at the dot in a search, not in a member pattern.
      {"*", "READ.ME", false, true},
      {"*.*", "READ.ME", true, true},
      {"*.*", "README", true, true},
      {"WEST.??", "WEST.01", true, true},
      // "?" may stand for no character in a search, for exactly one in a
      // member pattern.
      {"WEST.??", "WEST.1", true, false},
      {"WEST.??", "WEST.100", false, false},
      {"W*.0?", "west.09", true, true},
      {"?EST.*", "WEST.01", true, true},
      {"?EST.*", "EST.01", false, false},
      {"E*T.APD", "EAST.APD", true, true},
      // What follows "*" within a field is ignored by a search only.
      {"E*T.APD", "EXXX.APD", true, false},
      // A search sees no more than eight and three characters.
      {"LONGNAMEX.APD", "LONGNAME.APD", true, false},
      // Member names are UTF-8 and "?" takes one character of them.
      {"?.TXT", "\xC3\xA9.TXT", false, true},
      {"caf?", "caf\xC3\xA9", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(platform::search_pattern_matches(c.pattern, c.name), c.search);
    EXPECT_EQ(platform::member_pattern_matches(c.pattern, c.name), c.member);
  }
}

}  // namespace
