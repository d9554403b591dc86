// Terminal bytes to PC keys: every mapped key in its xterm, VT220, rxvt and
// Linux console forms, control bytes, Alt, UTF-8, and the Esc timing.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using platform::KeyboardInput;
using platform::KeyDecoder;
using platform::KeyReader;
using platform::Millis;
using platform::PcKey;

std::string describe(const std::vector<PcKey>& keys) {
  std::string text;
  char one[16];
  for (PcKey k : keys) {
    std::snprintf(one, sizeof one, "{%02x,%02x}", k.ascii, k.scan);
    text += one;
  }
  return text.empty() ? "(none)" : text;
}

std::string printable(const std::string& bytes) {
  std::string text;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c >= 0x21 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    }
  }
  return text;
}

std::vector<PcKey> drain(KeyDecoder& decoder) {
  std::vector<PcKey> keys;
  while (auto key = decoder.take()) keys.push_back(*key);
  return keys;
}

// All bytes at once, then enough time for a pending Esc to complete.
std::vector<PcKey> decode(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes, Millis{0});
  decoder.advance(Millis{1000});
  return drain(decoder);
}

struct Case {
  std::string bytes;
  std::vector<PcKey> keys;
};

constexpr PcKey ext(uint8_t scan) { return PcKey{0, scan}; }
constexpr PcKey kUp = ext(0x48), kDown = ext(0x50), kLeft = ext(0x4B), kRight = ext(0x4D), kHome = ext(0x47),
                kEnd = ext(0x4F), kPgUp = ext(0x49), kPgDn = ext(0x51), kIns = ext(0x52), kDel = ext(0x53);
constexpr PcKey F(int n) { return ext(static_cast<uint8_t>(0x3B + n - 1)); }
constexpr PcKey kEsc{27, 0x01}, kEnter{13, 0x1C}, kBackspace{8, 0x0E}, kTab{9, 0x0F};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::vector<PcKey> got = decode(c.bytes);
    EXPECT_EQ(describe(got), describe(c.keys)) << "bytes " << printable(c.bytes);
  }
}

TEST(KeyDecoder, CursorAndEditingKeys) {
  check({
      // xterm normal and application cursor modes, with modifiers tolerated
      {"\x1b[A", {kUp}},
      {"\x1bOA", {kUp}},
      {"\x1b[1;5A", {kUp}},
      {"\x1b[1;2A", {kUp}},
      {"\x1b[B", {kDown}},
      {"\x1bOB", {kDown}},
      {"\x1b[1;3B", {kDown}},
      {"\x1b[C", {kRight}},
      {"\x1bOC", {kRight}},
      {"\x1b[1;5C", {kRight}},
      {"\x1b[D", {kLeft}},
      {"\x1bOD", {kLeft}},
      {"\x1b[1;6D", {kLeft}},
      // rxvt's shifted and control arrows
      {"\x1b[a", {kUp}},
      {"\x1bOb", {kDown}},
      {"\x1b[c", {kRight}},
      {"\x1bOd", {kLeft}},
      // Home and End: xterm, VT220, rxvt
      {"\x1b[H", {kHome}},
      {"\x1bOH", {kHome}},
      {"\x1b[1~", {kHome}},
      {"\x1b[7~", {kHome}},
      {"\x1b[1;5H", {kHome}},
      {"\x1b[F", {kEnd}},
      {"\x1bOF", {kEnd}},
      {"\x1b[4~", {kEnd}},
      {"\x1b[8~", {kEnd}},
      {"\x1b[1;2F", {kEnd}},
      // Ins, Del, PgUp, PgDn with modifiers in xterm and rxvt forms
      {"\x1b[2~", {kIns}},
      {"\x1b[2;5~", {kIns}},
      {"\x1b[2^", {kIns}},
      {"\x1b[2$", {kIns}},
      {"\x1b[3~", {kDel}},
      {"\x1b[3;2~", {kDel}},
      {"\x1b[3@", {kDel}},
      {"\x1b[5~", {kPgUp}},
      {"\x1b[5;5~", {kPgUp}},
      {"\x1b[6~", {kPgDn}},
      {"\x1b[6;3~", {kPgDn}},
      {"\x1b[Z", {ext(0x0F)}},  // Shift-Tab
  });
}

TEST(KeyDecoder, FunctionKeys) {
  check({
      {"\x1bOP", {F(1)}},     {"\x1b[11~", {F(1)}},  {"\x1b[[A", {F(1)}},     {"\x1b[1;2P", {F(1)}},
      {"\x1bOQ", {F(2)}},     {"\x1b[12~", {F(2)}},  {"\x1b[[B", {F(2)}},     {"\x1b[1;5Q", {F(2)}},
      {"\x1bOR", {F(3)}},     {"\x1b[13~", {F(3)}},  {"\x1b[[C", {F(3)}},     {"\x1bOS", {F(4)}},
      {"\x1b[14~", {F(4)}},   {"\x1b[[D", {F(4)}},   {"\x1b[15~", {F(5)}},    {"\x1b[[E", {F(5)}},
      {"\x1b[15;2~", {F(5)}}, {"\x1b[17~", {F(6)}},  {"\x1b[18~", {F(7)}},    {"\x1b[19~", {F(8)}},
      {"\x1b[20~", {F(9)}},   {"\x1b[21~", {F(10)}}, {"\x1b[21;5~", {F(10)}},
  });
}

TEST(KeyDecoder, ControlBytesAndCharacters) {
  check({
      {"\r", {kEnter}},
      {"\n", {kEnter}},
      {"\x1bOM", {kEnter}},
      {"\x7f", {kBackspace}},
      {"\x08", {kBackspace}},
      {"\t", {kTab}},
      {"\x03", {{3, 0x2E}}},  // Ctrl-C, which the keyboard layer turns into a break
      {"\x01", {{1, 0x1E}}},
      {"\x1a", {{26, 0x2C}}},
      {std::string(1, '\0'), {ext(0x03)}},
      {"a", {{'a', 0x1E}}},
      {"A", {{'A', 0x1E}}},
      {"z", {{'z', 0x2C}}},
      {"1", {{'1', 0x02}}},
      {"!", {{'!', 0x02}}},
      {"0", {{'0', 0x0B}}},
      {" ", {{' ', 0x39}}},
      {"~", {{'~', 0x29}}},
      {"\\", {{'\\', 0x2B}}},
      {"/", {{'/', 0x35}}},
      {"{", {{'{', 0x1A}}},
      {"\"", {{'"', 0x28}}},
      {"ab", {{'a', 0x1E}, {'b', 0x30}}},
      // several keys in one read
      {"\x1b[A\x1b[Bx\r", {kUp, kDown, {'x', 0x2D}, kEnter}},
      {"\x1bOP\x1b[3~", {F(1), kDel}},
      // the application keypad
      {"\x1bOp", {{'0', 0x52}}},
      {"\x1bOy", {{'9', 0x49}}},
      {"\x1bOk", {{'+', 0x4E}}},
  });
}

TEST(KeyDecoder, AltGivesExtendedCodes) {
  check({
      {"\x1bx", {ext(0x2D)}},
      {"\x1bX", {ext(0x2D)}},
      {"\x1b"
       "a",
       {ext(0x1E)}},
      {"\x1bq", {ext(0x10)}},
      {"\x1bm", {ext(0x32)}},
      {"\x1b"
       "1",
       {ext(0x78)}},
      {"\x1b"
       "9",
       {ext(0x80)}},
      {"\x1b"
       "0",
       {ext(0x81)}},
      {"\x1b-", {ext(0x82)}},
      {"\x1b=", {ext(0x83)}},
      // Alt with a key that has no Alt code gives nothing
      {"\x1b,", {}},
      {"\x1b\xc3\xa9", {}},
      // Alt with a control key gives the key itself: a break is never lost
      {"\x1b\x03", {{3, 0x2E}}},
      {"\x1b\r", {kEnter}},
      // Esc twice in a row: two Escs
      {"\x1b\x1b", {kEsc, kEsc}},
      {"\x1b\x1b[A", {kEsc, kUp}},
  });
}

TEST(KeyDecoder, SequencesThatAreNoKeysAreDropped) {
  check({
      {"\x1b[23~", {}},                                      // F11
      {"\x1b[24~x", {{'x', 0x2D}}},                          // F12, then a character
      {"\x1b[200~hi\x1b[201~", {{'h', 0x23}, {'i', 0x17}}},  // bracketed paste
      {"\x1b[?1;2c", {}},                                    // a device attributes report
      {"\x1b[I\x1b[O", {}},                                  // focus in and out
      {"\x1b[1 q", {}},                                      // intermediates
      {"\x1b[12345678901234567890123456789012345678901234567890~", {}},
      {"\x1b[1;\x03", {{3, 0x2E}}},  // a control byte cuts a sequence off
      {"\x1bOz", {}},
  });
}

TEST(KeyDecoder, Utf8BecomesTheUpperHalfOfCodePage437) {
  check({
      {"\xc3\xa9", {{0x82, 0}}},      // é
      {"\xc3\x87", {{0x80, 0}}},      // Ç
      {"\xc3\x9f", {{0xE1, 0}}},      // ß
      {"\xc2\xb0", {{0xF8, 0}}},      // °
      {"\xe2\x96\x91", {{0xB0, 0}}},  // ░
      {"\xe2\x95\x94", {{0xC9, 0}}},  // ╔
      {"\xcf\x80", {{0xE3, 0}}},      // π
      {"\xc3\xa9t\xc3\xa9", {{0x82, 0}, {'t', 0x14}, {0x82, 0}}},
      // no code in the character set, or a glyph of a control code
      {"\xe2\x82\xac", {}},      // €
      {"\xe2\x98\xba", {}},      // ☺, whose glyph code 1 is Ctrl-A
      {"\xe2\x99\xa5", {}},      // ♥, code 3 would be a break
      {"\xf0\x9f\x98\x80", {}},  // an emoji
      // broken UTF-8
      {"\xc3x", {{'x', 0x2D}}},
      {"\xa9", {}},
      {"\xc0\xaf", {}},
      {"\xe0\x80\xaf", {}},  // overlong
      {"\xed\xa0\x80", {}},  // a surrogate
      {"\xf8\x88\x80\x80\x80", {}},
  });
}

TEST(KeyDecoder, LoneEscWaitsForTheRestOfASequence) {
  KeyDecoder decoder;
  decoder.feed("\x1b", Millis{100});
  EXPECT_EQ(decoder.deadline(), Millis{150});
  decoder.advance(Millis{149});
  EXPECT_FALSE(decoder.has_key());
  decoder.advance(Millis{150});
  EXPECT_EQ(describe(drain(decoder)), describe({kEsc}));
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoder, TimesTellEscAndAltApart) {
  struct Timed {
    const char* name;
    std::vector<std::pair<int, const char*>> arrivals;  // time, bytes
    std::vector<PcKey> keys;
  };
  const std::vector<Timed> cases = {
      {"Alt-x", {{0, "\x1b"}, {10, "x"}}, {ext(0x2D)}},
      {"Alt-x, slowly", {{0, "\x1b"}, {49, "x"}}, {ext(0x2D)}},
      {"Esc, then x", {{0, "\x1b"}, {60, "x"}}, {kEsc, {'x', 0x2D}}},
      {"Esc, then x at the limit", {{0, "\x1b"}, {50, "x"}}, {kEsc, {'x', 0x2D}}},
      {"Up in two reads", {{0, "\x1b"}, {45, "[A"}}, {kUp}},
      {"Up in three reads", {{0, "\x1b["}, {5, "1;5"}, {9, "A"}}, {kUp}},
      {"Esc, then [A late", {{0, "\x1b"}, {80, "[A"}}, {kEsc, {'[', 0x1A}, {'A', 0x1E}}},
      {"Alt-O alone", {{0, "\x1bO"}}, {ext(0x18)}},
      {"Alt-[ alone", {{0, "\x1b["}}, {}},
      {"sequence cut off", {{0, "\x1b[1;"}, {100, "a"}}, {{'a', 0x1E}}},
      {"Esc Esc", {{0, "\x1b"}, {20, "\x1b"}}, {kEsc, kEsc}},
  };
  for (const Timed& c : cases) {
    KeyDecoder decoder;
    for (auto [time, bytes] : c.arrivals) decoder.feed(bytes, Millis{time});
    decoder.advance(Millis{10000});
    EXPECT_EQ(describe(drain(decoder)), describe(c.keys)) << c.name;
  }
}

TEST(KeyDecoder, FinishCompletesAPendingEsc) {
  KeyDecoder decoder;
  decoder.feed("\x1b", Millis{0});
  decoder.finish();
  EXPECT_EQ(describe(drain(decoder)), describe({kEsc}));
  decoder.feed("\xc3", Millis{0});  // half a character at the end is dropped
  decoder.finish();
  decoder.feed("q", Millis{0});
  EXPECT_EQ(describe(drain(decoder)), describe({{'q', 0x10}}));
}

// ---- KeyReader over a scripted source with a clock of its own ----

class ScriptedSource : public KeyboardInput {
 public:
  struct Chunk {
    int64_t time;
    std::string bytes;
  };
  ScriptedSource(std::deque<Chunk> chunks, bool ends) : chunks_(std::move(chunks)), ends_(ends) {}

  Status read(std::string& out, std::optional<Millis> timeout) override {
    ++reads;
    if (!chunks_.empty() && (!timeout || chunks_.front().time <= now_ + timeout->count())) {
      now_ = std::max(now_, chunks_.front().time);
      out += chunks_.front().bytes;
      chunks_.pop_front();
      return Status::kData;
    }
    if (chunks_.empty() && ends_) return Status::kEnded;
    if (!timeout) return Status::kWoken;  // would wait for ever: as a signal would end it
    now_ += timeout->count();
    return Status::kTimeout;
  }
  Millis now() override { return Millis{now_}; }
  void set_now(int64_t time) { now_ = time; }

  int reads = 0;

 private:
  std::deque<Chunk> chunks_;
  bool ends_;
  int64_t now_ = 0;
};

TEST(KeyReader, WaitsOutALoneEscBeforeTheNextKey) {
  ScriptedSource source({{0, "\x1b"}, {500, "a"}}, true);
  KeyReader reader(source);
  EXPECT_EQ(describe({*reader.wait()}), describe({kEsc}));
  EXPECT_EQ(source.now(), Millis{50});  // completed by the wait, not by the next key
  EXPECT_EQ(describe({*reader.wait()}), describe({{'a', 0x1E}}));
  EXPECT_EQ(reader.wait(), std::nullopt);
  EXPECT_TRUE(reader.ended());
}

TEST(KeyReader, AltSequenceArrivingInPieces) {
  ScriptedSource source({{0, "\x1b"}, {20, "x"}}, true);
  KeyReader reader(source);
  EXPECT_EQ(describe({*reader.wait()}), describe({ext(0x2D)}));
  EXPECT_EQ(reader.wait(), std::nullopt);
}

TEST(KeyReader, EndOfInputCompletesAPendingEsc) {
  ScriptedSource source({{0, "ab\x1b"}}, true);
  KeyReader reader(source);
  std::vector<PcKey> keys;
  while (auto key = reader.wait()) keys.push_back(*key);
  EXPECT_EQ(describe(keys), describe({{'a', 0x1E}, {'b', 0x30}, kEsc}));
  EXPECT_TRUE(reader.ended());
  EXPECT_TRUE(reader.ready());  // a poll after the end sends the caller to read
}

TEST(KeyReader, WokenWaitReturnsWithoutAKey) {
  ScriptedSource source({}, false);
  KeyReader reader(source);
  EXPECT_EQ(reader.wait(), std::nullopt);
  EXPECT_FALSE(reader.ended());
}

TEST(KeyReader, ReadyLooksWithoutWaiting) {
  ScriptedSource source({{0, "\x1b"}, {1000, "z"}}, false);
  KeyReader reader(source);
  EXPECT_FALSE(reader.ready());  // the Esc is still waiting for its sequence
  source.set_now(30);
  EXPECT_FALSE(reader.ready());
  source.set_now(60);
  EXPECT_TRUE(reader.ready());
  EXPECT_EQ(describe({*reader.wait()}), describe({kEsc}));
  EXPECT_FALSE(reader.ready());
  source.set_now(1000);
  EXPECT_TRUE(reader.ready());
  EXPECT_EQ(describe({*reader.wait()}), describe({{'z', 0x2C}}));
}

TEST(KeyReader, HoldsLooksForACharacterAndKeepsEveryKey) {
  // What a printer command's wait does: Ctrl-C is found behind other keys,
  // one read at a time, without waiting, and the keys stay to be read.
  ScriptedSource source({{0, "ab"}, {0, "\003c"}, {1000, "\003"}}, false);
  KeyReader reader(source);
  EXPECT_FALSE(reader.holds(3));  // only "ab" so far
  EXPECT_TRUE(reader.holds(3));
  EXPECT_EQ(source.now(), Millis{0});
  std::vector<PcKey> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(*reader.wait());
  EXPECT_EQ(describe(keys), describe({{'a', 0x1E}, {'b', 0x30}, {3, 0x2E}, {'c', 0x2E}}));
  EXPECT_FALSE(reader.holds(3));  // the next one has not come yet
}

}  // namespace
