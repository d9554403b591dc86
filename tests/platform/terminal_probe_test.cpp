// The terminal front-end in a real terminal: the probe program runs in tmux,
// and the pane is read back for glyphs, colours, the cursor and the keys.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "common/read_key.h"
#include "platform/colors.h"
#include "platform/cp437.h"
#include "platform/video.h"
#include "tests/platform/terminal_emulator.h"
#include "tests/support/tmux_session.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TermColor;
using testing_support::TmuxSession;

// Runs the probe program in tmux panes of chosen size and environment, and checks what the pane,
// the key log and the exit status show. Tests start a session, wait for the probe's ready text
// before looking at anything, then compare captured cells with colours and glyphs worked out from
// the platform's own conversion functions. Others send keys, signals or new sizes and wait for the
// visible result of each before going on. Every test opens with this macro, whose GTEST_SKIP
// returns from the enclosing function, so it has to stand in the test body itself and not in a
// helper.
#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed"

// The default environment of start_probe. A test that passes its own map replaces this one whole,
// nothing is merged, so it has to name LC_ALL and TERM again.
const std::map<std::string, std::string> kTrueColor = {
    {"LC_ALL", "C.UTF-8"}, {"TERM", "tmux-256color"}, {"COLORTERM", "truecolor"}};

// The probe with its arguments, in a pane of the given size.
std::unique_ptr<TmuxSession> start_probe(const std::string& arguments,
                                         std::map<std::string, std::string> environment = kTrueColor,
                                         int columns = 80, int rows = 25, const std::string& redirect = "") {
  TmuxSession::Options options;
  // The adjacent literals join before any +, which needs SCREEN_PROBE to be a string literal.
  // $TEST_FOLDER is left for the shell in the pane to expand, and the quotes keep a folder with
  // blanks in one piece. The redirect comes last so that it applies to the probe alone.
  options.command = "PROBE_KEYS=\"$TEST_FOLDER/keys\" " SCREEN_PROBE " " + arguments + redirect;
  options.environment = std::move(environment);
  options.columns = columns;
  options.rows = rows;
  return std::make_unique<TmuxSession>(options);
}

// A file that cannot be opened reads as empty text, so a missing key log shows up as a failed
// comparison and not as an error here.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives the 0xRRGGBB form that TermColor::rgb holds: red 0xAA, green 0x55, blue 0 become 0xAA5500.
uint32_t packed(platform::Rgb c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// One attribute for each block of four table rows, in the order the probe draws them. The low four
// bits pick the foreground and the next three the background: 0x1E is colour 14 on colour 1. Both
// 0x1E and 0x4F have foregrounds from the upper eight colours, which the bold check needs.
constexpr uint8_t kProbeAttributes[] = {0x07, 0x1E, 0x4F, 0x70};
// The palette the probe loads in its "palette" mode.
constexpr uint8_t kProbePalette[17] = {0x00, 0x08, 0x19, 0x38, 0x24, 0x07, 0x01, 0x3F, 0x14,
                                       0x10, 0x3A, 0x1B, 0x3C, 0x2D, 0x3E, 0x06, 0x00};

// Code 0 is expected as a blank, which also keeps the later glyphs of a row in their columns. The
// parameter is an int so that callers can loop up to 256 without wrapping; the cast needs it to be
// within 0 to 255.
std::string expected_glyph(int code) {
  std::string text;
  platform::append_utf8(text, code == 0 ? U' ' : platform::cp437_to_unicode(static_cast<uint8_t>(code)));
  return text;
}

// The form in which colours should reach the terminal: exact RGB, an index into the 256 colours,
// or one of eight colours with bold standing for the bright foregrounds.
enum class Expect { kTrueColor, k256, k8 };

// Checks the probe's table (rows 0-15, 64 codes to a row) in a capture.
void check_table(TmuxSession& session, const uint8_t* palette, Expect colors) {
  // The pane is captured once, so the caller must have waited for the finished table first.
  const std::string capture = session.capture_with_escapes();
  auto term = testing_support::emulate_capture(capture, 80, 25);
  int wrong = 0;
  for (int k = 0; k < 4; ++k) {
    const uint8_t attr = kProbeAttributes[k];
    const platform::Rgb fg = platform::ega_to_rgb(palette[attr & 15]);
    // The mask drops attribute bit 7, leaving background colours 0 to 7. With kProbePalette,
    // attribute 0x1E takes entry 14 (0x3E) as foreground and entry 1 (0x08) as background.
    const platform::Rgb bg = platform::ega_to_rgb(palette[(attr >> 4) & 7]);
    TermColor want_fg, want_bg;
    // Stays false except in the eight colour case, so a stray bold fails the other two modes.
    bool want_bold = false;
    switch (colors) {
      case Expect::kTrueColor:
        want_fg = TermColor::rgb(packed(fg));
        want_bg = TermColor::rgb(packed(bg));
        break;
      case Expect::k256:
        want_fg = TermColor::index(static_cast<uint32_t>(platform::nearest_xterm256(fg)));
        want_bg = TermColor::index(static_cast<uint32_t>(platform::nearest_xterm256(bg)));
        break;
      case Expect::k8:
        // Only eight indexes can be sent, so the upper half of the sixteen folds onto the lower: a
        // nearest colour of 11 is wanted as index 3 with bold. Backgrounds fold the same way but
        // have no flag to tell the halves apart.
        want_fg = TermColor::index(static_cast<uint32_t>(platform::nearest_ansi16(fg) & 7));
        want_bold = platform::nearest_ansi16(fg) >= 8;
        want_bg = TermColor::index(static_cast<uint32_t>(platform::nearest_ansi16(bg) & 7));
        break;
    }
    for (int code = 0; code < 256; ++code) {
      // Code 200 in the third block (k = 2) is at row 8 + 3 = 11, column 200 - 192 = 8.
      const int row = k * 4 + code / 64, col = code % 64;
      const auto& cell = term.cell(row, col);
      const bool same = cell.glyph == expected_glyph(code) && cell.fg == want_fg && cell.bg == want_bg &&
                        cell.bold == want_bold;
      EXPECT_TRUE(same) << "code " << code << " attr " << int(attr) << ": '" << cell.glyph << "' "
                        << describe(cell.fg) << " on " << describe(cell.bg) << (cell.bold ? " bold" : "")
                        << ", wanted '" << expected_glyph(code) << "' " << describe(want_fg) << " on "
                        << describe(want_bg) << (want_bold ? " bold" : "");
      // Stops after the eleventh wrong cell, since one wrong colour would otherwise report all 256
      // cells of a block. The return leaves only this check; the calling test runs on.
      if (!same && ++wrong > 10) return;
    }
  }
}

TEST(TerminalProbe, GlyphsAndTrueColours) {
  SKIP_WITHOUT_TMUX();
  auto session = start_probe("");
  ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
  check_table(*session, bios::kDefaultPalette, Expect::kTrueColor);
  // The plain text of the first row, as a reader sees it.
  std::string first_row;
  for (int code = 0; code < 64; ++code) first_row += expected_glyph(code);
  // The 64 glyphs are followed by four blanks and the label, and the whole line has to match.
  EXPECT_EQ(session->capture().substr(0, session->capture().find('\n')), first_row + "    attr 07");
}

TEST(TerminalProbe, ColoursFollowThePaletteRegisters) {
  SKIP_WITHOUT_TMUX();
  auto session = start_probe("palette");
  ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
  check_table(*session, kProbePalette, Expect::kTrueColor);
}

TEST(TerminalProbe, NearestOf256WithoutTrueColour) {
  SKIP_WITHOUT_TMUX();
  // COLORTERM is left out while TERM stays the same, so the two together decide between RGB and
  // indexed colours.
  auto session = start_probe("palette", {{"LC_ALL", "C.UTF-8"}, {"TERM", "tmux-256color"}});
  ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
  check_table(*session, kProbePalette, Expect::k256);
}

TEST(TerminalProbe, EightColoursWithBoldForBrightForegrounds) {
  SKIP_WITHOUT_TMUX();
  auto session = start_probe("", {{"LC_ALL", "C.UTF-8"}, {"TERM", "screen"}});
  ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
  check_table(*session, bios::kDefaultPalette, Expect::k8);
}

TEST(TerminalProbe, LineDrawingAndAsciiOutsideUtf8) {
  SKIP_WITHOUT_TMUX();
  auto session = start_probe("", {{"LC_ALL", "C"}, {"TERM", "tmux-256color"}});
  ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
  auto term = testing_support::emulate_capture(session->capture_with_escapes(), 80, 25);
  // The glyph is the byte sent, not the shape seen: with line_drawing set, "q" stands for a
  // horizontal line. Single 0xC4 and double 0xCD both become "q", as the set has no double lines.
  // Codes without a line drawing form fall back to a similar ASCII character.
  struct Case {
    uint8_t code;
    const char* glyph;
    bool line_drawing;
  };
  const Case cases[] = {{0xC4, "q", true}, {0xCD, "q", true},  {0xBA, "x", true},  {0xC9, "l", true},
                        {0xBC, "j", true}, {0xB1, "a", true},  {0xDB, "0", true},  {0xF8, "f", true},
                        {'A', "A", false}, {0x82, "e", false}, {0x01, "o", false}, {0xE1, "B", false},
                        {0xDC, "#", false}};
  for (const Case& c : cases) {
    // These cells lie in the first block, rows 0 to 3: 0xC4 is 196, so row 3, column 4.
    const auto& cell = term.cell(c.code / 64, c.code % 64);
    EXPECT_EQ(cell.glyph, c.glyph) << int(c.code);
    EXPECT_EQ(cell.line_drawing, c.line_drawing) << int(c.code);
  }
  // Nothing outside ASCII reaches the terminal.
  for (unsigned char byte : session->capture_with_escapes()) EXPECT_LT(byte, 0x80);
}

TEST(TerminalProbe, ShowsTheSelectedPage) {
  SKIP_WITHOUT_TMUX();
  auto session = start_probe("page1");
  ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
  EXPECT_EQ(session->capture().find("wrong page"), std::string::npos);
  // tmux counts from 0, so this is the sixth column of the 21st row, below the table; the final 1
  // means the cursor is visible.
  EXPECT_EQ(session->pane_format("#{cursor_x},#{cursor_y},#{cursor_flag}"), "5,20,1");
}

TEST(TerminalProbe, CursorIsPlacedAndParkedOutOfSight) {
  SKIP_WITHOUT_TMUX();
  {
    auto session = start_probe("");
    ASSERT_TRUE(session->wait_for_text("probe ready"));
    EXPECT_EQ(session->pane_format("#{cursor_x},#{cursor_y},#{cursor_flag}"), "5,20,1");
  }
  {
    auto session = start_probe("hidden");
    ASSERT_TRUE(session->wait_for_text("probe ready"));
    // Only visibility is checked, since the position of a hidden cursor does not matter to a
    // reader.
    EXPECT_EQ(session->pane_format("#{cursor_flag}"), "0");
  }
}

// Reads the probe's key log.
std::vector<std::string> logged_keys(TmuxSession& session) {
  // One entry per line of the log, in the order of arrival; the final newline adds no empty entry.
  std::vector<std::string> keys;
  std::istringstream in(read_text(session.folder() + "/keys"));
  for (std::string line; std::getline(in, line);) keys.push_back(line);
  return keys;
}

TEST(TerminalProbe, EveryMappedKeyArrivesAsItsKeyCode) {
  SKIP_WITHOUT_TMUX();
  auto session = start_probe("");
  ASSERT_TRUE(session->wait_for_text("probe ready"));
  struct Key {
    std::string name;  // a tmux key name, or raw bytes
    bool raw;
    // Extended keys have the scan code in the high byte and 0 in the low one, as F2 with 0x3C00,
    // while characters are the bare code, as 'a' or 0x82 for é.
    common::KeyCode code;
  };
  const std::vector<Key> keys = {
      {"Up", false, common::key::kUp},
      {"Down", false, common::key::kDown},
      {"Left", false, common::key::kLeft},
      {"Right", false, common::key::kRight},
      {"Home", false, 0x4700},
      {"End", false, 0x4F00},
      {"IC", false, common::key::kIns},
      {"DC", false, common::key::kDel},
      {"PPage", false, 0x4900},
      {"NPage", false, 0x5100},
      {"F1", false, common::key::kF1},
      {"F2", false, 0x3C00},
      {"F3", false, 0x3D00},
      {"F4", false, 0x3E00},
      {"F5", false, 0x3F00},
      {"F6", false, 0x4000},
      {"F7", false, 0x4100},
      {"F8", false, 0x4200},
      {"F9", false, 0x4300},
      {"F10", false, 0x4400},
      {"Enter", false, common::key::kEnter},
      {"Tab", false, common::key::kTab},
      {"BSpace", false, common::key::kBackspace},
      {"Escape", false, common::key::kEsc},
      {"M-x", false, 0x2D00},
      {"M-a", false, 0x1E00},
      {"a", false, 'a'},
      {"Z", false, 'Z'},
      {"Space", false, common::key::kSpace},
      // the other bytes and forms terminals send
      {"\x08", true, common::key::kBackspace},
      {"\n", true, common::key::kEnter},
      {"\x1bOA", true, common::key::kUp},
      {"\x1b[1;5B", true, common::key::kDown},
      {"\x1bOP", true, common::key::kF1},
      {"\x1b[11~", true, common::key::kF1},
      {"\x1b[[A", true, common::key::kF1},
      {"\x1b[1~", true, 0x4700},
      {"\x1b[4~", true, 0x4F00},
      {"\x1bOH", true, 0x4700},
      {"\xc3\xa9", true, 0x82},
      {"\xe2\x96\x91", true, 0xB0},
  };
  int count = 0;
  std::vector<std::string> expected;
  for (const Key& k : keys) {
    if (k.raw)
      session->send_bytes(k.name);
    else
      session->send_keys({k.name});
    // The newline in the wait below makes the count exact. A sequence wrongly taken for several
    // keys runs the count past the expected number, and the wait fails at the key that caused it.
    ++count;
    char hex[8];
    // The log has lower case digits, so F2 is expected as "3c00", whereas the pane shows upper
    // case, as in "key 3B00".
    std::snprintf(hex, sizeof hex, "%04x", k.code);
    expected.push_back(hex);
    // One key at a time: an Esc followed at once by the next key would be Alt.
    ASSERT_TRUE(session->wait_for_text("count " + std::to_string(count) + "\n"))
        << "after " << k.name << ":\n"
        << session->capture();
  }
  EXPECT_EQ(logged_keys(*session), expected);
  // Comes after the log comparison, so this extra key is not in the expected list; it is the 42nd,
  // after 41 from the table.
  session->send_text("\xc3\xa9");  // typed through tmux as text
  ASSERT_TRUE(session->wait_for_text("key 0082 count " + std::to_string(count + 1)));
}

// ---- Every way of ending gives the terminal back ----

void expect_terminal_restored(TmuxSession& session) {
  // Splitting into whole words matters: a setting that is off is listed with a minus sign, and a
  // plain search for "echo" would also find "-echo".
  std::istringstream settings(session.terminal_settings_after_exit());
  std::set<std::string> flags;
  for (std::string word; settings >> word;) flags.insert(word);
  for (const char* flag : {"icanon", "echo", "isig", "icrnl", "ixon", "opost", "iexten"})
    EXPECT_TRUE(flags.count(flag)) << flag << " is off after the end";
  EXPECT_EQ(session.pane_format("#{alternate_on}"), "0");
  EXPECT_EQ(session.pane_format("#{cursor_flag}"), "1");
}

TEST(TerminalProbe, EveryWayOfEndingRestoresTheTerminal) {
  SKIP_WITHOUT_TMUX();
  struct Ending {
    const char* name;
    const char* mode;
    // Run once the probe is ready and its process is known; it only starts the ending, and the
    // loop then waits for the exit.
    std::function<void(TmuxSession&)> end;
    int status;
    const char* printed;  // on the pane after the end, or ""
  };
  const std::vector<Ending> endings = {
      {"normal end", "", [](TmuxSession& s) { s.send_keys({"Q"}); }, 7, "probe ended"},
      {"Ctrl-C", "", [](TmuxSession& s) { s.send_keys({"C-c"}); }, 130, "^C"},
      {"SIGTERM", "", [](TmuxSession& s) { s.send_signal(SIGTERM); }, 128 + SIGTERM, ""},
      {"SIGHUP", "", [](TmuxSession& s) { s.send_signal(SIGHUP); }, 128 + SIGHUP, ""},
      {"SIGINT", "", [](TmuxSession& s) { s.send_signal(SIGINT); }, 128 + SIGINT, ""},
      {"second signal away from the keyboard", "busy",
       [](TmuxSession& s) {
         s.send_signal(SIGTERM);
         // Nothing visible marks a signal that is being held back, so a fixed pause gives a wrong
         // early exit time to happen before the check.
         std::this_thread::sleep_for(200ms);
         EXPECT_FALSE(s.has_ended());  // the first one waits for a keyboard call
         s.send_signal(SIGTERM);
       },
       128 + SIGTERM, ""},
      {"exit() inside the program", "exit", [](TmuxSession&) {}, 5, ""},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    auto session = start_probe(e.mode);
    ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
    // The predicate ignores the pane text and uses the wait only to poll for the process id, which
    // the signalling endings rely on.
    ASSERT_TRUE(session->wait_until([&](const std::string&) { return session->command_pid() > 0; }));
    e.end(*session);
    ASSERT_TRUE(session->wait_for_exit()) << session->capture();
    EXPECT_EQ(session->exit_status(), e.status);
    if (*e.printed) {
      EXPECT_NE(session->capture().find(e.printed), std::string::npos) << session->capture();
    }
    EXPECT_EQ(session->capture().find("probe ready"), std::string::npos);  // main screen is back
    expect_terminal_restored(*session);
  }
}

TEST(TerminalProbe, DrawsOnTheTerminalWhenOutputIsRedirected) {
  SKIP_WITHOUT_TMUX();
  // The size and environment are the defaults, spelled out only to reach the redirect argument.
  auto session = start_probe("", kTrueColor, 80, 25, " > \"$TEST_FOLDER/out\"");
  ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
  session->send_keys({"Q"});
  ASSERT_TRUE(session->wait_for_exit());
  EXPECT_EQ(session->exit_status(), 7);
  // An exact match: any drawing sent to standard output instead of the terminal would end up in
  // this file and fail the test.
  EXPECT_EQ(read_text(session->folder() + "/out"), "probe ended\n");
  expect_terminal_restored(*session);
}

TEST(TerminalProbe, ProgramThatOnlyPrintsLeavesTheTerminalAlone) {
  SKIP_WITHOUT_TMUX();
  auto session = start_probe("print \"$TEST_FOLDER/go\"");
  ASSERT_TRUE(session->wait_for_text("printed only")) << session->capture();
  // The check is that something does not happen, so there is no text to wait for; the pause gives
  // a late switch to the alternate screen time to show.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(session->pane_format("#{alternate_on}"), "0");
  EXPECT_FALSE(session->has_ended());
  // Opening the stream creates the file and the end of the statement closes it; the probe, still
  // running until now, is then expected to end by itself.
  std::ofstream(session->folder() + "/go") << "";
  ASSERT_TRUE(session->wait_for_exit());
  EXPECT_EQ(session->exit_status(), 0);
  expect_terminal_restored(*session);
}

TEST(TerminalProbe, SmallTerminalGetsAMessageUntilItGrows) {
  SKIP_WITHOUT_TMUX();
  auto session = start_probe("", kTrueColor, 70, 20);
  ASSERT_TRUE(session->wait_for_text("Terminal too small: need 80 x 25, have 70 x 20")) << session->capture();
  EXPECT_EQ(session->capture().find("probe ready"), std::string::npos);
  // Resizing while the program waits for a key redraws at once.
  session->resize(80, 25);
  ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
  EXPECT_EQ(session->capture().find("too small"), std::string::npos);
  check_table(*session, bios::kDefaultPalette, Expect::kTrueColor);
  // Enough rows but one column too few: either dimension alone has to bring the message back.
  session->resize(79, 30);
  ASSERT_TRUE(session->wait_for_text("have 79 x 30")) << session->capture();
  session->resize(100, 30);
  ASSERT_TRUE(session->wait_for_text("probe ready")) << session->capture();
  // The pane is now larger than the 80 x 25 that check_table reads, so this also requires the
  // table to stay at the top left corner.
  check_table(*session, bios::kDefaultPalette, Expect::kTrueColor);
  // Keys still work after all that.
  session->send_keys({"F1"});
  // A count of 1 shows that none of the three resizes was taken for a key.
  ASSERT_TRUE(session->wait_for_text("key 3B00 count 1"));
}

}  // namespace
