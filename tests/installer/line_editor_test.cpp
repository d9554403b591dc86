/*
 * Runs edit_field against scripted keystrokes and checks the key it returns, the caller's text,
 * the visible cells and the cursor. run_edit boots the machine with a key script, opens the dialog
 * window, edits a copy of the initial text and returns what it saw as an EditRun. The field and
 * cursor are captured while the machine waits for a key, because the state on screen before the
 * ending key can differ from the text finally stored. The expected cells come from shown, which
 * cuts a text to the field's width at a given scroll.
 */
#include "installer/line_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "installer/window.h"
#include "platform/machine.h"
#include "tests/installer/screen_cells.h"
#include "tests/support/sandbox.h"
#include "tests/support/table.h"

using namespace installer;

namespace {

using installer_test::attrs_are;
using installer_test::row_bytes;
using installer_test::screen_dump;

// The field of the destination dialog: window (4, 15)-(19, 64), field at
// window row 7, column 30 (screen 11, 45), 16 cells, attribute 0x1F.
constexpr int kFieldRow = 11;
constexpr int kFieldCol = 45;
constexpr uint8_t kWidth = 16;

const std::string kAlphabet20 = "ABCDEFGHIJKLMNOPQRST";
// The characters run from '!' to 'o' without a repeat, so a field scrolled by the wrong amount
// cannot match by chance. With its terminator the text fills run_edit's default 80-byte buffer
// exactly.
std::string text79() {
  std::string s;
  for (int i = 0; i < 79; ++i) s += static_cast<char>('!' + i);
  return s;
}

struct EditRun {
  common::KeyCode result = 0;
  std::string buffer;
  // As the screen stood when the ending key was read.
  std::string field;
  int cursor_col = -1;  // relative to the field's first cell
  uint8_t shape_start = 0, shape_end = 0;
  // After edit_field returned.
  uint8_t final_start = 0, final_end = 0;
  bool script_done = false;
};

EditRun run_edit(testing_support::Sandbox& box, const std::string& initial, const char* keys,
                 size_t buffer_bytes = 80) {
  platform::ScriptedFrontend& keyboard = box.boot(keys);
  EditRun run;
  // Each wait overwrites the previous snapshot, so the one that remains was taken before the
  // ending key took effect. That is how a case can check typed text which Esc then throws away.
  keyboard.on_key_wait = [&run](const bios::VideoState& video, size_t) {
    run.field = row_bytes(video, kFieldRow, kFieldCol, kWidth);
    // A cursor on another row gives -1. On the field's row, screen column 45 gives 0 and column
    // 60, the last cell, gives 15.
    run.cursor_col = video.cursor[0].row == kFieldRow ? video.cursor[0].col - kFieldCol : -1;
    run.shape_start = video.cursor_start;
    run.shape_end = video.cursor_end;
  };
  std::string storage(buffer_bytes, '\0');
  // The extra byte brings the terminator along, and the minimum keeps the copy inside storage.
  std::memcpy(storage.data(), initial.c_str(), std::min(initial.size() + 1, buffer_bytes));
  platform::run_program([&] {
    // The window must be open before the editing starts, since edit_field takes its row 7 and
    // column 30 relative to it: 4 + 7 = 11 and 15 + 30 = 45 on the screen.
    reset_window();
    bios::set_video_mode(3);
    open_window("", 0x31, 4, 15, 19, 64, "", 0x3E);
    run.result = edit_field(storage.data(), 0x1F, 7, 30, kWidth);
    return 0;
  });
  // Assigning from c_str() ends at the first zero byte, so the zero fill behind the text does not
  // take part in comparisons.
  run.buffer = storage.c_str();
  run.final_start = bios::state().cursor_start;
  run.final_end = bios::state().cursor_end;
  run.script_done = keyboard.script_done();
  return run;
}

// Unused cells of the field are expected to be blank. shown("AB", 0) is AB and 14 spaces; a scroll
// at or past the end of the text gives 16 spaces.
std::string shown(const std::string& text, size_t scroll) {
  std::string s = scroll < text.size() ? text.substr(scroll, kWidth) : "";
  return s + std::string(kWidth - s.size(), ' ');
}

class LineEditorTest : public ::testing::Test {
 protected:
  testing_support::Sandbox box;
};

struct EditCase {
  const char* name;
  std::string initial;
  const char* keys;
  common::KeyCode result;
  std::string buffer;  // the caller's text afterwards
  std::string field;   // the field when the ending key was read
  int cursor_col;
};

TEST_F(LineEditorTest, Keys) {
  const std::string path = "C:\\FLTSIM5";
  const std::string long_text = text79();
  // A typed character as the very first key replaces the old text, while any other key tried here
  // first, even one without effect, keeps it for editing. Enter, Up and Down store the edited
  // text; Esc and F1 leave the caller's text alone. Plain keys return their character code, such
  // as 13, and extended keys return the scan code in the high byte, such as 0x3B00 for F1.
  const EditCase cases[] = {
      {"first key replaces", path, "D{Enter}", 13, "D", shown("D", 0), 1},
      {"Right keeps the text, then insert", path, "{Right}D{Enter}", 13, "CD:\\FLTSIM5",
       shown("CD:\\FLTSIM5", 0), 2},
      {"overwrite replaces", path, "{Ins}{Right}X{Enter}", 13, "CX\\FLTSIM5", shown("CX\\FLTSIM5", 0), 2},
      {"overwrite at the end extends", "AB", "{Ins}{Right}{Right}C{Enter}", 13, "ABC", shown("ABC", 0), 3},
      {"Right stops at the end", "AB", "{Right}{Right}{Right}{Right}X{Enter}", 13, "ABX", shown("ABX", 0), 3},
      {"Esc keeps the old text", path, "xyz{Esc}", 27, path, shown("xyz", 0), 3},
      {"F1 keeps the old text", path, "{Right}q{F1}", 0x3B00, path, shown("Cq:\\FLTSIM5", 0), 2},
      {"Up stores", path, "{Right}{Del}{Up}", 0x4800, "C\\FLTSIM5", shown("C\\FLTSIM5", 0), 1},
      {"Down stores", path, "Z{Down}", 0x5000, "Z", shown("Z", 0), 1},
      {"Backspace at the start", path, "{Bksp}{Enter}", 13, path, shown(path, 0), 0},
      {"Del at the end", "AB", "{Right}{Right}{Del}{Enter}", 13, "AB", shown("AB", 0), 2},
      {"Del in the middle", "ABC", "{Right}{Del}{Enter}", 13, "AC", shown("AC", 0), 1},
      {"Backspace in the middle", "ABC", "{Right}{Right}{Bksp}{Enter}", 13, "AC", shown("AC", 0), 1},
      {"Space does nothing but ends first key", "AB", "{Space}X{Enter}", 13, "XAB", shown("XAB", 0), 1},
      {"Tab does nothing but ends first key", "AB", "{Tab}X{Enter}", 13, "XAB", shown("XAB", 0), 1},
      {"Left at the start", "AB", "{Left}X{Enter}", 13, "XAB", shown("XAB", 0), 1},
      {"other extended keys do nothing", "AB", "{Home}{End}{PgUp}{F2}{Alt-X}X{Enter}", 13, "XAB",
       shown("XAB", 0), 1},
      {"upper half codes do nothing", "AB", "{Key 82 00}X{Enter}", 13, "XAB", shown("XAB", 0), 1},
      {"control codes are typed", "AB", "{Right}{Key 01 1E}{Enter}", 13,
       "A\x01"
       "B",
       shown("A\x01"
             "B",
             0),
       2},
      {"Ins twice is insert again", "AB", "{Ins}{Ins}{Right}X{Enter}", 13, "AXB", shown("AXB", 0), 2},
      {"empty text", "", "{Right}{Del}{Bksp}{Enter}", 13, "", shown("", 0), 0},
      {"sixteen Rights scroll by one", kAlphabet20,
       "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}"
       "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Enter}",
       13, kAlphabet20, shown(kAlphabet20, 1), 15},
      {"Left at the field's start scrolls back", kAlphabet20,
       "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}"
       "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}"
       "{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}"
       "{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Enter}",
       13, kAlphabet20, shown(kAlphabet20, 0), 0},
      {"a full text takes no more characters in insert mode", long_text, "{Right}#{Enter}", 13, long_text,
       shown(long_text, 0), 1},
  };
  testing_support::for_each_case(cases, [&](const EditCase& c) {
    EditRun run = run_edit(box, c.initial, c.keys);
    EXPECT_TRUE(run.script_done);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.buffer, c.buffer);
    EXPECT_EQ(run.field, c.field);
    EXPECT_EQ(run.cursor_col, c.cursor_col);
  });
}

TEST_F(LineEditorTest, FieldCellsUseTheFieldAttribute) {
  EditRun run = run_edit(box, "AB", "{Enter}");
  EXPECT_TRUE(attrs_are(bios::state(), kFieldRow, kFieldCol, kWidth, 0x1F)) << screen_dump();
  // The cell just right of the field keeps the window's own attribute, so the field paints 16
  // cells and no more.
  EXPECT_EQ(installer_test::cell_attr(kFieldRow, kFieldCol + kWidth), 0x31);
  EXPECT_EQ(run.field, shown("AB", 0));
}

TEST_F(LineEditorTest, CursorShapes) {
  struct Case {
    const char* keys;
    uint8_t at_end_start, at_end_end;  // while the ending key is read
    uint8_t final_start, final_end;    // after the editing
  };
  const Case cases[] = {
      {"{Enter}", 6, 7, 6, 7},        {"{Ins}{Enter}", 0, 8, 6, 7},
      {"{Ins}{Up}", 0, 8, 6, 7},      {"{Ins}{Down}", 0, 8, 6, 7},
      {"{Ins}{Esc}", 0, 8, 6, 7},     {"{Ins}{F1}", 0, 8, 0, 8},  // F1 leaves the block
      {"{Ins}{Ins}{F1}", 6, 7, 6, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EditRun run = run_edit(box, "C:\\FLTSIM5", c.keys);
    EXPECT_EQ(run.shape_start, c.at_end_start);
    EXPECT_EQ(run.shape_end, c.at_end_end);
    EXPECT_EQ(run.final_start, c.final_start);
    EXPECT_EQ(run.final_end, c.final_end);
  }
}

TEST_F(LineEditorTest, ScrollStopsAtTheLastCharacter) {
  const std::string text = text79();
  std::string keys;
  // Far more presses than the 78 that lead from the first character to the last, so the surplus
  // ones must do nothing.
  for (int i = 0; i < 100; ++i) keys += "{Right}";
  // Overwrite mode: the key lands on the 79th character, the last reachable.
  EditRun run = run_edit(box, text, ("{Ins}" + keys + "#{Enter}").c_str());
  std::string expected = text.substr(0, 78) + "#";
  EXPECT_EQ(run.buffer, expected);
  // The cursor rests on index 78 in the field's last column, 15, which puts the scroll at 78 - 15
  // = 63.
  EXPECT_EQ(run.field, shown(expected, 63));
  EXPECT_EQ(run.cursor_col, 15);
}

TEST_F(LineEditorTest, GrowingTextScrollsTheField) {
  // The A replaces "old" as the first key, and the 19 letters from B to T are then added behind
  // it.
  std::string keys = "A";
  for (int i = 0; i < 19; ++i) keys += static_cast<char>('B' + i);
  EditRun run = run_edit(box, "old", (keys + "{Enter}").c_str());
  EXPECT_EQ(run.buffer, kAlphabet20);
  // Each character past the field's end scrolls it by one.
  EXPECT_EQ(run.field, shown(kAlphabet20, 5));
  // The cursor stands behind the 20th character: 20 - 5 = 15. The field therefore shows F to T, 15
  // letters, and a blank under the cursor.
  EXPECT_EQ(run.cursor_col, 15);
}

TEST_F(LineEditorTest, LongCallerTextIsCutTo79) {
  std::string text(100, 'x');
  // 101 bytes hold the 100 characters and their terminator, so the cut to 79 is made by edit_field
  // and not by the copy in run_edit.
  EditRun run = run_edit(box, text, "{Enter}", 101);
  EXPECT_EQ(run.buffer, std::string(79, 'x'));
}

}  // namespace
