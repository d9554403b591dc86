// The lookup dialog's search field alone: what each key does to the text,
// the cursor and the scroll, and what it asks of the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference/search_field.h"

#include "tests/support/table.h"

using namespace reference;

namespace {

// The low byte is zero, so the code carries no character. The table uses it for an extended key
// that the field has no action for.
constexpr common::KeyCode kPgUp = 0x4900;

// Makes one key per character. This suits ASCII only: where char is signed, a byte from 0x80 up
// would be sign-extended on its way to a key code, so the upper-half case gives 0x82 as a number.
std::vector<common::KeyCode> typed(const std::string& text) {
  return std::vector<common::KeyCode>(text.begin(), text.end());
}

// Starts over at 'a' after 'z', so a shorter result is the beginning of a longer one. The cases
// about a full or cut text rely on this to name what is left.
std::string letters(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// One row is one field from open to its last key. Text, cursor and scroll are compared only after
// all the keys.
struct FieldCase {
  const char* name;
  std::string start;       // the text the field opens with
  bool first_key_pending;  // for the first key only; later keys have it cleared
  std::vector<common::KeyCode> keys;
  std::string text;
  int16_t cursor;
  int16_t scroll;
  FieldKeyResult last;  // what the last key asked of the list
};

// A key that counts as typing but adds nothing, such as the 80th character, differs from this in
// the first flag alone.
constexpr FieldKeyResult kTyping{true, true, false, true};
constexpr FieldKeyResult kNothing{};

// The field is 16 columns wide and the cursor stops in column 15, so from 15 to 78 characters the
// scroll is the length less 15: 16 give 1, 78 give 63. The 79th character still fits in the text
// but moves neither cursor nor scroll.
TEST(SearchField, KeysAsATable) {
  const std::vector<FieldCase> cases = {
      {"typing into the empty field", "", true, typed("den"), "den", 3, 0, kTyping},
      {"first key Backspace erases the text",
       "den",
       true,
       {common::key::kBackspace},
       "",
       0,
       0,
       {false, true, true, true}},
      {"first key character continues the text", "den", true, typed("v"), "denv", 4, 0, kTyping},
      {"Backspace removes the last character",
       "den",
       false,
       {common::key::kBackspace},
       "de",
       2,
       0,
       {true, false, false, false}},
      {"Backspace that empties the text forgets both pages",
       "d",
       false,
       {common::key::kBackspace},
       "",
       0,
       0,
       {true, false, true, true}},
      {"Backspace in the empty field moves the highlight, reads the first page",
       "",
       false,
       {common::key::kBackspace},
       "",
       0,
       0,
       {true, false, true, true}},
      {"keys that leave the field alone",
       "den",
       true,
       {common::key::kUp, common::key::kDown, common::key::kLeft, common::key::kRight, common::key::kEsc,
        common::key::kIns, common::key::kDel},
       "den",
       3,
       0,
       kNothing},
      {"another extended key counts as typing",
       "den",
       true,
       {kPgUp},
       "den",
       3,
       0,
       {false, true, false, true}},
      {"an upper-half character counts as typing",
       "den",
       true,
       {0x82},
       "den",
       3,
       0,
       {false, true, false, true}},
      {"Tab and control characters are typed", "", false, {common::key::kTab, 1}, "\t\x01", 2, 0, kTyping},
      {"the 15th character leaves the cursor in column 15", "", false, typed(letters(15)), letters(15), 15, 0,
       kTyping},
      {"the 16th character scrolls by one", "", false, typed(letters(16)), letters(16), 15, 1, kTyping},
      {"each further character scrolls by one", "", false, typed(letters(17)), letters(17), 15, 2, kTyping},
      {"the scroll stops at 63", "", false, typed(letters(78)), letters(78), 15, 63, kTyping},
      {"the 79th character is added at the end", "", false, typed(letters(79)), letters(79), 15, 63, kTyping},
      {"a full text takes no more",
       "",
       false,
       typed(letters(80)),
       letters(79),
       15,
       63,
       {false, true, false, true}},
      {"Backspace in a scrolled text scrolls back at the left edge",
       "",
       false,
       [] {
         std::vector<common::KeyCode> keys = typed(letters(20));
         // Twenty letters leave the cursor at 15 and the scroll at 5. Fifteen Backspaces bring the
         // cursor to column 0 with 5 letters left; the 16th can only lower the scroll to 4, which
         // leaves 4 letters.
         keys.insert(keys.end(), 16, common::key::kBackspace);
         return keys;
       }(),
       letters(4),
       0,
       4,
       {true, false, false, false}},
      {"a long start text opens scrolled, the cursor in the last column",
       letters(20),
       false,
       {common::key::kEsc},
       letters(20),
       15,
       5,
       kNothing},
      {"a start text longer than 79 is cut",
       letters(90),
       false,
       {common::key::kEsc},
       letters(79),
       15,
       63,
       kNothing},
  };
  testing_support::for_each_case(cases, [&](const FieldCase& c) {
    SearchField field = SearchField::open(c.start.c_str(), 16);
    FieldKeyResult last;
    bool pending = c.first_key_pending;
    for (common::KeyCode key : c.keys) {
      last = field.apply_key(key, pending);
      // The caller keeps the first-key state and the field only reports its end. Arrow keys and
      // the like leave it pending for the key that follows.
      if (last.ends_first_key) pending = false;
    }
    EXPECT_EQ(field.text, c.text);
    EXPECT_EQ(field.cursor, c.cursor);
    EXPECT_EQ(field.scroll, c.scroll);
    EXPECT_EQ(last, c.last);
  });
}

TEST(SearchField, ShowsTheScrolledPartAndEditsAtTheCursor) {
  SearchField field = SearchField::open("", 16);
  for (common::KeyCode key : typed(letters(16))) field.apply_key(key, false);
  // Characters 2 to 16 in the field, a blank after them.
  std::string shown;
  // The scroll is 1 here, so column 0 shows the second letter and column 15 lies just past the end
  // of the text.
  for (int16_t column = 0; column < 16; ++column) shown += static_cast<char>(field.shown(column));
  EXPECT_EQ(shown, letters(16).substr(1) + " ");
  // The edit position equals scroll plus cursor, 1 + 15.
  EXPECT_EQ(field.edit_pos(), 16);

  // After 79 characters editing stays at position 78: a Backspace removes
  // the 78th character, not the last.
  field = SearchField::open(letters(79).c_str(), 16);
  // A full text opens with scroll 63 and cursor 15, hence 78, the index of the last character and
  // not the place after it.
  EXPECT_EQ(field.edit_pos(), 78);
  field.apply_key(common::key::kBackspace, false);
  // Index 77, a 'z', is gone, while the 'a' at index 78 has moved up behind the first 77 letters.
  EXPECT_EQ(std::string(field.text), letters(77) + letters(79).substr(78));
}

}  // namespace
