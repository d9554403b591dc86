// Whole runs of tavo through tavo_main: start, the lookup dialog's list and
// keys, the region filter, Quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/machine.h"
#include "platform/scripted_frontend.h"
#include "reference/airport.h"
#include "reference/main_screen.h"
#include "reference/tavo.h"
#include "tests/reference/tavo_run.h"

using namespace reference;

namespace {

namespace fs = std::filesystem;
using namespace tavo_testing;
using Names = std::vector<std::string>;

// Index order of sample_airports(), with each airport's region.
const Names kAll = {
    "ABILENE REGIONAL",   "AKRON CANTON",     "ALBANY INTL",          "ALBUQUERQUE INTL",
    "ATLANTA HARTSFIELD", "AUSTIN BERGSTROM", "BALTIMORE WASHINGTON", "BOISE AIR TERMINAL",
    "BOSTON LOGAN",       "CHICAGO MIDWAY",   "DALLAS LOVE FIELD",    "Denton Municipal",
    "DENVER CENTENNIAL",  "DENVER INTL",      "DETROIT METRO",        "K3 FIELD",
    "KANSAS CITY INTL",   "KEY WEST INTL",    "NEWARK LIBERTY",       "ZANESVILLE",
};
Names from(const std::string& first, size_t count) {
  auto it = std::find(kAll.begin(), kAll.end(), first);
  Names names(it, kAll.end());
  if (names.size() > count) names.resize(count);
  return names;
}

size_t key_count(std::string_view keys) { return platform::parse_key_script(keys).size(); }

std::string repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

// From the given action, the keys that mark Quit and press Enter.
std::string quit_from(LookupAction action) {
  if (action == kShowInfo) return "{Left}{Enter}";
  if (action == kPrintInfo) return "{Right}{Enter}";
  return "{Enter}";
}

class TavoProgram : public ::testing::Test {
 protected:
  void SetUp() override { run.write_airports(sample_airports()); }
  // Runs keys followed by Quit; returns the dialog as it stood after keys.
  const bios::VideoState& after(const std::string& keys) {
    status = run.run(keys + quit_from(kShowInfo));
    EXPECT_EQ(status, 0);
    return run.screens.at(key_count(keys));
  }
  TavoRun run;
  int status = -1;
};

TEST_F(TavoProgram, OpensOnTheFirstPageOfTheIndex) {
  ASSERT_EQ(run.run("{Left}{Enter}"), 0);
  ASSERT_EQ(run.screens.size(), 2u);
  const bios::VideoState& first = run.screens[0];
  EXPECT_EQ(first.active_page, 1);
  EXPECT_EQ(list_names(first), from("ABILENE REGIONAL", 9));
  EXPECT_EQ(highlighted_line(first), 0);
  EXPECT_EQ(marked_button(first), kShowInfo);
  EXPECT_EQ(0, std::memcmp(first.palette, kTavoPalette, 17));

  // The highlighted line fills the list box; the others are in 0x15.
  for (int col = 13; col <= 66; ++col) {
    EXPECT_EQ(cell_at(first, 1, 8, col).attr, 0x27) << col;
    EXPECT_EQ(cell_at(first, 1, 9, col).attr, 0x15) << col;
  }
  EXPECT_EQ(text_at(first, 1, 8, 13, 54), "  ABILENE REGIONAL" + std::string(36, ' '));

  // The field is drawn on the visible page with the cursor at its start.
  for (int col = 37; col <= 52; ++col) EXPECT_EQ(cell_at(first, 1, 6, col), (Cell{0x20, 0x14}));
  EXPECT_EQ(first.cursor[1].row, 6);
  EXPECT_EQ(first.cursor[1].col, 37);
  EXPECT_EQ(text_at(first, 1, 6, 26, 10), "Search for");

  // The main screen around the dialog.
  EXPECT_EQ(text_at(first, 1, 0, 18, 44), kTitleLine);
  EXPECT_EQ(cell_at(first, 1, 0, 18).attr, 0x15);
  EXPECT_EQ(cell_at(first, 1, 0, 0), (Cell{0x20, 0x10}));
  EXPECT_EQ(cell_at(first, 1, 1, 0), (Cell{0x20, 0x20}));
  EXPECT_EQ(cell_at(first, 1, 23, 79), (Cell{0x20, 0x20}));
  EXPECT_EQ(text_at(first, 1, 24, 2, 9), "Tavo v1.0");
  EXPECT_EQ(cell_at(first, 1, 24, 12), (Cell{179, 0x02}));
  EXPECT_EQ(text_at(first, 1, 24, 14, 49), "Enter search pattern or use arrow keys to select.");
  EXPECT_EQ(text_at(first, 1, 4, 32, 16), " Airport Lookup ");

  // Page 0 got the whole main screen with an empty status bar.
  EXPECT_EQ(text_at(first, 0, 0, 18, 44), kTitleLine);
  EXPECT_EQ(cell_at(first, 0, 12, 40), (Cell{0x20, 0x20}));
  EXPECT_EQ(text_at(first, 0, 24, 0, 80), std::string(80, ' '));
  EXPECT_EQ(cell_at(first, 0, 24, 2).attr, 0x10);

  EXPECT_EQ(marked_button(run.screens[1]), kQuit);
}

TEST_F(TavoProgram, QuitReturnsToAPlainScreen) {
  ASSERT_EQ(run.run("den{Down}{Left}{Enter}"), 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.printed(), "");
  EXPECT_EQ(platform::last_end().reason, platform::EndReason::kExit);
  const bios::VideoState& end = run.final_state;
  EXPECT_EQ(end.active_page, 0);
  EXPECT_EQ(end.cursor[0].row, 0);
  EXPECT_EQ(end.cursor[0].col, 0);
  EXPECT_EQ(end.mode, 3);
  EXPECT_EQ(0, std::memcmp(end.palette, bios::kDefaultPalette, 17));
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) ASSERT_EQ(cell_at(end, 0, row, col), (Cell{0x20, 0x07}));
  // Quit read no record.
  EXPECT_EQ(airport_info.elevation, 0);
  EXPECT_EQ(airport_info.runway_count, 0);
}

TEST(TavoRegions, DataFilesPresentChooseTheListedRecords) {
  struct Case {
    const char* what;
    std::vector<std::string> remove;
    std::vector<std::pair<std::string, std::string>> rename;
    std::vector<std::string> add;
    int16_t mode;
    Names first_page;
  };
  const Names east = {"AKRON CANTON",         "ALBANY INTL",   "ATLANTA HARTSFIELD",
                      "BALTIMORE WASHINGTON", "BOSTON LOGAN",  "CHICAGO MIDWAY",
                      "DETROIT METRO",        "KEY WEST INTL", "NEWARK LIBERTY"};
  const Names west = {"ABILENE REGIONAL",   "ALBUQUERQUE INTL",  "AUSTIN BERGSTROM",
                      "BOISE AIR TERMINAL", "DALLAS LOVE FIELD", "Denton Municipal",
                      "DENVER CENTENNIAL",  "DENVER INTL",       "K3 FIELD"};
  const Case cases[] = {
      {"both", {}, {}, {}, 0, from("ABILENE REGIONAL", 9)},
      {"east only", {"WEST.APD"}, {}, {}, 1, east},
      {"west only", {"EAST.APD"}, {}, {}, 2, west},
      {"neither", {"EAST.APD", "WEST.APD"}, {}, {}, 0, from("ABILENE REGIONAL", 9)},
      {"east in lower case", {}, {{"EAST.APD", "east.apd"}}, {}, 2, west},
      {"both in lower case",
       {},
       {{"EAST.APD", "east.apd"}, {"WEST.APD", "west.apd"}},
       {},
       0,
       from("ABILENE REGIONAL", 9)},
      {"other data files", {"WEST.APD"}, {}, {"NORTH.APD", "WEST.APX", "WEST"}, 1, east},
      {"a hidden west file", {"WEST.APD"}, {}, {".WEST.APD"}, 1, east},
  };
  for (const Case& c : cases) {
    TavoRun run;
    run.write_airports(sample_airports());
    for (const auto& name : c.remove) fs::remove(run.folder() / name);
    // Written afresh rather than renamed: Wine keeps a file's stored name
    // when a rename changes only its letter case.
    for (const auto& [from_name, to_name] : c.rename) {
      const std::string bytes = testing_support::read_file(run.folder() / from_name);
      fs::remove(run.folder() / from_name);
      testing_support::write_file(run.folder() / to_name, bytes);
    }
    for (const auto& name : c.add) testing_support::write_file(run.folder() / name, "x");
    ASSERT_EQ(run.run("{Left}{Enter}"), 0) << c.what;
    EXPECT_EQ(region_mode, c.mode) << c.what;
    EXPECT_EQ(list_names(run.screens.at(0)), c.first_page) << c.what;
  }
}

TEST_F(TavoProgram, SearchesFollowTheTypedText) {
  struct Case {
    std::string keys;
    Names names;
  };
  const Case cases[] = {
      // One character: the page starts at the letter's bucket or the next one.
      {"d", from("DALLAS LOVE FIELD", 9)},
      {"D", from("DALLAS LOVE FIELD", 9)},
      {"k", from("K3 FIELD", 9)},
      // Two characters: the bucket's first record, names not compared.
      {"de", from("Denton Municipal", 9)},
      {"k:", from("K3 FIELD", 9)},
      {"k4", from("KANSAS CITY INTL", 9)},
      {"dz", from("K3 FIELD", 9)},
      // Three or more: the first name that is not below the text.
      {"den", from("Denton Municipal", 9)},
      {"denv", from("DENVER CENTENNIAL", 9)},
      {"DENVER I", from("DENVER INTL", 9)},
      {"denver intl", from("DENVER INTL", 9)},
      {"denx", from("DETROIT METRO", 9)},
      {"bos", from("BOSTON LOGAN", 9)},
      // A text that starts below "0" takes the bucket of "0" with the same
      // second character.
      {" a", from("ABILENE REGIONAL", 9)},
      {"-a", from("ABILENE REGIONAL", 9)},
      {"0a", from("ABILENE REGIONAL", 9)},
      {"{Tab}b", from("ABILENE REGIONAL", 9)},
      // The end of the index.
      {"zan", {"ZANESVILLE"}},
      {"zap", {}},
      // No bucket.
      {"[", {}},
      {"zz", {}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    const bios::VideoState& screen = after(c.keys);
    EXPECT_EQ(list_names(screen), c.names) << c.keys;
    EXPECT_EQ(highlighted_line(screen), c.names.empty() ? -1 : 0) << c.keys;
  }
}

TEST_F(TavoProgram, ListStateAfterAPage) {
  struct Case {
    std::string keys;
    int16_t last_line;
    int16_t search_page_ready;
  };
  const Case cases[] = {
      {"den", 8, 1}, {"denv", 7, 1}, {"zan", 0, 1}, {"zap", -1, 1}, {"[", -1, 0}, {"", 8, 0},
  };
  for (const Case& c : cases) {
    after(c.keys);
    EXPECT_EQ(airport_list.last_line, c.last_line) << c.keys;
    EXPECT_EQ(airport_list.search_page_ready, c.search_page_ready) << c.keys;
  }
}

TEST_F(TavoProgram, UpAndDownStayOnTheFilledLines) {
  struct Case {
    std::string keys;
    int line;
  };
  const Case cases[] = {
      {"{Down}", 1},
      {"{Down}{Down}{Down}{Up}", 2},
      {"{Up}", 0},
      {"{Down}{Up}{Up}", 0},
      {repeat("{Down}", 12), 8},
      {"denv" + repeat("{Down}", 9), 7},
      {"zan{Down}{Down}", 0},
      {"zap{Down}", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(highlighted_line(after(c.keys)), c.line) << c.keys;
  }
}

TEST_F(TavoProgram, LeftAndRightChooseTheAction) {
  struct Case {
    std::string keys;
    LookupAction action;
  };
  const Case cases[] = {
      {"", kShowInfo},
      {"{Left}", kQuit},
      {"{Left}{Left}", kPrintInfo},
      {"{Left}{Left}{Left}", kShowInfo},
      {"{Right}", kPrintInfo},
      {"{Right}{Right}", kQuit},
      {"{Right}{Right}{Right}", kShowInfo},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run.run(c.keys + quit_from(c.action)), 0) << c.keys;
    EXPECT_EQ(marked_button(run.screens.at(key_count(c.keys))), c.action) << c.keys;
  }
}

// How often the index is opened, counted at the file layer.
int index_opens(TavoRun& run, const std::string& keys) {
  int opens = 0;
  run.before_start = [&opens] {
    platform::set_fault_injector([&opens](platform::FileOp op, const std::string& path) {
      if (op == platform::FileOp::kOpen && path == "usa.lup") ++opens;
      return false;
    });
  };
  EXPECT_EQ(run.run(keys + quit_from(kShowInfo)), 0) << keys;
  run.before_start = nullptr;
  return opens;
}

TEST_F(TavoProgram, TheIndexIsReadOnlyWhenTheTextAsksForIt) {
  struct Case {
    std::string keys;
    int opens;
  };
  const Case cases[] = {
      {"", 1},
      {"{Down}{Down}{Up}{Right}{Left}{Esc}{Ins}{Del}", 1},
      {"den{Down}{Up}{Esc}{Ins}{Del}{Right}{Left}", 4},
      // A text key that inserts nothing still asks for a new search.
      {"d{F1}{Down}", 3},
      {"d{PgUp}{Home}", 4},
      // A Backspace that leaves text keeps the page; an empty text reads
      // the first page again.
      {"den{Bksp}{Bksp}{Bksp}{Down}", 5},
      // A search that finds no bucket is repeated after every key.
      {"[{Down}{Down}", 5},
      // The first Backspace of an opening erases the text: a new first page.
      {"{Bksp}", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(index_opens(run, c.keys), c.opens) << c.keys;
}

TEST_F(TavoProgram, BackspaceRules) {
  struct Case {
    std::string keys;
    std::string field;
    Names names;
    int line;
  };
  const Case cases[] = {
      // The first Backspace of an opening erases the text but keeps the line.
      {"{Down}{Down}{Bksp}", "", from("ABILENE REGIONAL", 9), 2},
      // Later, a Backspace at the start of the field only moves the
      // highlight to line 0.
      {"a{Bksp}{Down}{Down}{Bksp}", "", from("ABILENE REGIONAL", 9), 0},
      // A Backspace that leaves text keeps the page found for the longer one.
      {"denv{Bksp}", "den", from("DENVER CENTENNIAL", 9), 0},
      {"de{Down}{Down}{Bksp}", "d", from("Denton Municipal", 9), 0},
      // The next text key searches again.
      {"denv{Bksp}x", "denx", from("DETROIT METRO", 9), 0},
      // Erasing the whole text shows the first page.
      {"den{Bksp}{Bksp}{Bksp}", "", from("ABILENE REGIONAL", 9), 0},
  };
  for (const Case& c : cases) {
    const bios::VideoState& screen = after(c.keys);
    std::string field = c.field + std::string(16 - c.field.size(), ' ');
    EXPECT_EQ(field_text(screen), field) << c.keys;
    EXPECT_EQ(list_names(screen), c.names) << c.keys;
    EXPECT_EQ(highlighted_line(screen), c.line) << c.keys;
    EXPECT_EQ(screen.cursor[screen.active_page].col, 37 + c.field.size()) << c.keys;
  }
}

TEST_F(TavoProgram, KeysThatChangeNothing) {
  for (const char* key : {"{Esc}", "{Ins}", "{Del}", "{Up}", "{PgUp}", "{Home}", "{F1}", "{End}"}) {
    const bios::VideoState& screen = after(std::string("den") + key);
    EXPECT_EQ(field_text(screen), "den" + std::string(13, ' ')) << key;
    EXPECT_EQ(list_names(screen), from("Denton Municipal", 9)) << key;
    EXPECT_EQ(highlighted_line(screen), 0) << key;
  }
}

TEST_F(TavoProgram, TheNextOpeningStartsWithTheOldTextAndAction) {
  // DENVER INTL is line 2 of the "den" page; a key ends the information
  // screen, then the dialog opens again.
  const std::string show = "den{Down}{Down}{Enter} ";
  struct Case {
    std::string keys;  // after the reopening
    std::string field;
    Names names;
    int line;
  };
  const Case cases[] = {
      {"", "den", from("Denton Municipal", 9), 0},
      {"{Down}{Down}{Bksp}", "", from("ABILENE REGIONAL", 9), 2},
      {"v", "denv", from("DENVER CENTENNIAL", 9), 0},
      {"{Bksp}v", "v", {"ZANESVILLE"}, 0},
  };
  for (const Case& c : cases) {
    const bios::VideoState& screen = after(show + c.keys);
    std::string field = c.field + std::string(16 - c.field.size(), ' ');
    EXPECT_EQ(field_text(screen), field) << c.keys;
    EXPECT_EQ(list_names(screen), c.names) << c.keys;
    EXPECT_EQ(highlighted_line(screen), c.line) << c.keys;
    EXPECT_EQ(marked_button(screen), kShowInfo) << c.keys;
  }
  // The reopened dialog redraws the held page without reading the index.
  EXPECT_EQ(index_opens(run, show), 4);
}

TEST_F(TavoProgram, TheFieldScrollsWithTheText) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::string text;
  while (text.size() < 80) text += letters;
  struct Case {
    size_t typed;
    size_t first_shown;  // the text position in the field's first column
    int cursor_col;
  };
  const Case cases[] = {
      {1, 0, 38},   {15, 0, 52},  {16, 1, 52},  {17, 2, 52},
      {40, 25, 52}, {78, 63, 52}, {79, 63, 52}, {80, 63, 52},
  };
  for (const Case& c : cases) {
    const bios::VideoState& screen = after(text.substr(0, c.typed));
    const size_t kept = std::min<size_t>(c.typed, 79);
    std::string expected = text.substr(0, kept).substr(c.first_shown, 16);
    expected.resize(16, ' ');
    EXPECT_EQ(field_text(screen), expected) << c.typed;
    EXPECT_EQ(screen.cursor[screen.active_page].col, c.cursor_col) << c.typed;
    EXPECT_EQ(screen.cursor[screen.active_page].row, 6) << c.typed;
  }
  // Quit copies the text back: never more than 79 characters.
  ASSERT_EQ(run.run(text.substr(0, 80) + "{Left}{Enter}"), 0);
  EXPECT_EQ(std::string(search_text), text.substr(0, 79));
}

TEST_F(TavoProgram, EnterHandsBackTheTextAsTyped) {
  ASSERT_EQ(run.run("a{Tab}b{Left}{Enter}"), 0);
  EXPECT_EQ(std::string(search_text), "a\tb");
  const bios::VideoState& screen = run.screens.at(3);
  EXPECT_EQ(field_text(screen), std::string("a\tb") + std::string(13, ' '));
}

TEST_F(TavoProgram, ALongStartTextOpensWithTheCursorAfterIt) {
  // Twenty characters typed, an airport shown, and the dialog opened again:
  // the field opens as typing the text would have left it.
  const std::string text = "denver intl runwaysx";
  ASSERT_EQ(text.size(), 20u);
  const std::string show = text + "{Enter} ";
  struct Case {
    std::string keys;
    std::string field;
    int cursor_col;
  };
  const Case cases[] = {
      {"", text.substr(5, 15) + " ", 52},          {"{Down}", text.substr(5, 15) + " ", 52},
      {"q", (text + "q").substr(6, 15) + " ", 52}, {"{Bksp}", std::string(16, ' '), 37},
      {"{Bksp}k", "k" + std::string(15, ' '), 38}, {"{Bksp}{Bksp}", std::string(16, ' '), 37},
  };
  for (const Case& c : cases) {
    const bios::VideoState& screen = after(show + c.keys);
    EXPECT_EQ(field_text(screen), c.field) << c.keys;
    EXPECT_EQ(screen.cursor[screen.active_page].col, c.cursor_col) << c.keys;
  }
  after(show + "{Bksp}k");
  EXPECT_EQ(std::string(search_text), "k");
  after(show + "q");
  EXPECT_EQ(std::string(search_text), text + "q");
}

}  // namespace
