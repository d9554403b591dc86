/*
 * Checks how a scripted string of keys becomes keyboard input, first by parsing it directly, then
 * by booting a sandbox with it and reading keys inside platform::run_program. Those programs may
 * be ended from within a read, so the tests judge them by the returned status, last_end() and what
 * was gathered through captured references. The last test applies the same scheme to printed
 * output.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "common/read_key.h"
#include "platform/machine.h"
#include "tests/support/sandbox.h"

namespace {

using testing_support::Sandbox;

TEST(KeyScript, NamesAndCharacters) {
  std::vector<int> waits;
  // {Wait 3} yields no key of its own: its count is stored in waits at the index of the key after
  // it, so seven items give six keys and waits[3] is 3 for Alt-X.
  auto keys = platform::parse_key_script("a{Enter}{F1}{Wait 3}{Alt-X}{LBrace}{Key e0 48}", &waits);
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].ascii, 'a');
  EXPECT_EQ(keys[1].ascii, 13);
  EXPECT_EQ(keys[2].scan, 0x3B);
  EXPECT_EQ(keys[3].ascii, 0);
  EXPECT_EQ(keys[3].scan, 0x2D);
  EXPECT_EQ(keys[4].ascii, '{');
  EXPECT_EQ(keys[5].ascii, 0xE0);
  EXPECT_EQ(waits, (std::vector<int>{0, 0, 0, 3, 0, 0}));
  EXPECT_THROW(platform::parse_key_script("{Bogus}"), std::invalid_argument);
  EXPECT_THROW(platform::parse_key_script("{Enter"), std::invalid_argument);
}

TEST(Keyboard, ReadKeyGivesKeyCodes) {
  Sandbox box;
  box.boot("x{Up}{Down}{Left}{Right}{Ins}{Del}{F1}{Bksp}{Tab}{Esc}{Enter}");
  std::vector<common::KeyCode> got;
  int status = platform::run_program([&] {
    // The loop has no exit, so run_program returns here only because reading past the last
    // scripted key ends the program.
    for (;;) got.push_back(common::read_key());
    return 0;
  });
  EXPECT_EQ(status, platform::kStatusInputEnded);
  EXPECT_EQ(platform::last_end().reason, platform::EndReason::kInputEnded);
  EXPECT_EQ(got, (std::vector<common::KeyCode>{'x', common::key::kUp, common::key::kDown, common::key::kLeft,
                                               common::key::kRight, common::key::kIns, common::key::kDel,
                                               common::key::kF1, common::key::kBackspace, common::key::kTab,
                                               common::key::kEsc, common::key::kEnter}));
}

TEST(Keyboard, KeyWaitingHonoursWaitsAndTheSecondHalfOfExtendedKeys) {
  Sandbox box;
  // Two polls report nothing, the third sees the key. Reading the 0 leaves 0x48 still waiting, so
  // the fourth poll is true as well.
  box.boot("{Wait 2}{Up}");
  std::vector<bool> polls;
  platform::run_program([&] {
    polls.push_back(dos::key_waiting());
    polls.push_back(dos::key_waiting());
    polls.push_back(dos::key_waiting());
    EXPECT_EQ(dos::read_char_no_echo(), 0);
    polls.push_back(dos::key_waiting());  // the scan code is still to come
    EXPECT_EQ(dos::read_char_no_echo(), 0x48);
    polls.push_back(dos::key_waiting());
    return 0;
  });
  EXPECT_EQ(polls, (std::vector<bool>{false, false, true, true, false}));
}

TEST(Keyboard, CtrlCEndsTheProgramLikeCtrlBreak) {
  Sandbox box;
  box.boot("a{Ctrl-C}b");
  int keys = 0;
  int status = platform::run_program([&] {
    for (;;) {
      common::read_key();
      ++keys;
    }
    return 0;
  });
  // Only 'a' is counted: the break ends the program inside the second read_key, before the
  // increment, and 'b' is never reached.
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(status, platform::kStatusBreak);
  EXPECT_EQ(platform::last_end().reason, platform::EndReason::kBreak);
  EXPECT_EQ(platform::captured_output(), "^C\n");
}

TEST(Output, HeldUntilTheEndAndWrittenOnce) {
  Sandbox box;
  box.boot("");
  int status = platform::run_program([]() -> int {
    platform::print("Error %s\n", "x");
    platform::exit_process(3);
  });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(platform::captured_output(), "Error x\n");
}

}  // namespace
