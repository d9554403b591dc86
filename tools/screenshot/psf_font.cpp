/*
 * Turns a console font file into a block of glyph bitmaps and a map from characters to glyph
 * numbers. PsfFont::load unpacks the file and hands the bytes to PsfFont::parse, which reads
 * either header version into the same fields, checks that the glyphs lie within the bytes and then
 * walks the Unicode table behind them. Lookups return pointers into the font's own bitmaps, and
 * FontChain puts several fonts behind one such lookup.
 */
#include "tools/screenshot/psf_font.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "platform/byte_order.h"

namespace screenshot {
namespace {

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTable = 0x02;
constexpr uint16_t kPsf1Separator = 0xFFFF;  // ends a glyph's entry
constexpr uint16_t kPsf1Sequence = 0xFFFE;   // starts a combining sequence

constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2Sequence = 0xFE;
constexpr size_t kPsf2HeaderBytes = 32;

uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return platform::load_le32(b.data() + at); }

[[noreturn]] void fail(const std::string& name, const std::string& what) {
  throw std::runtime_error(name + ": " + what);
}

// One UTF-8 character from [at, end); advances at. nullopt for a byte that
// starts no character.
std::optional<char32_t> next_utf8(const std::vector<uint8_t>& b, size_t& at, size_t end) {
  // Reads without a check, so the caller must make sure that at is below end.
  uint8_t lead = b[at++];
  int more = lead < 0x80             ? 0
             : (lead & 0xE0) == 0xC0 ? 1
             : (lead & 0xF0) == 0xE0 ? 2
             : (lead & 0xF8) == 0xF0 ? 3
                                     : -1;
  if (more < 0) return std::nullopt;
  // The shift leaves the lead byte's payload bits, four of them for a three-byte character. E2 96
  // BA gives 2, then 0x96, then 0x25BA.
  char32_t ch = more == 0 ? lead : lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (at >= end || (b[at] & 0xC0) != 0x80) return std::nullopt;
    ch = ch << 6 | (b[at++] & 0x3F);
  }
  return ch;
}

}  // namespace

PsfFont PsfFont::load(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (!file) fail(path, "cannot open");
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  int got;
  while ((got = gzread(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // gzread returns 0 at the end and a negative number on an error. The outcome is kept so that the
  // file is closed before fail throws.
  const bool broken = got < 0;
  gzclose(file);
  if (broken) fail(path, "cannot be unpacked");
  return parse(bytes, path);
}

PsfFont PsfFont::parse(const std::vector<uint8_t>& bytes, const std::string& name) {
  PsfFont font;
  uint32_t count = 0;
  size_t glyphs_at = 0;
  bool has_table = false;
  bool version1 = false;
  if (bytes.size() >= 4 && bytes[0] == kPsf1Magic[0] && bytes[1] == kPsf1Magic[1]) {
    version1 = true;
    count = bytes[2] & kPsf1Mode512 ? 512 : 256;
    has_table = bytes[2] & kPsf1ModeHasTable;
    font.width_ = 8;
    font.height_ = bytes[3];
    // Rows 8 pixels wide take one byte each, so the height is also the glyph's size in bytes.
    font.glyph_bytes_ = bytes[3];
    glyphs_at = 4;
  } else if (bytes.size() >= kPsf2HeaderBytes && std::equal(kPsf2Magic, kPsf2Magic + 4, bytes.begin())) {
    glyphs_at = get32(bytes, 8);
    has_table = get32(bytes, 12) & kPsf2HasTable;
    count = get32(bytes, 16);
    font.glyph_bytes_ = static_cast<int>(get32(bytes, 20));
    font.height_ = static_cast<int>(get32(bytes, 24));
    font.width_ = static_cast<int>(get32(bytes, 28));
    // Width and height are tested before their product is formed, which keeps it to at most 8 * 64
    // = 512 bytes. A glyph size too large for int turns negative and fails the last test. Glyphs
    // may be longer than their rows need: 12 by 24 pixels need 48 bytes.
    if (glyphs_at < kPsf2HeaderBytes || font.width_ < 1 || font.width_ > 64 || font.height_ < 1 ||
        font.height_ > 64 || count > 65536 || font.glyph_bytes_ < font.row_bytes() * font.height_)
      fail(name, "PSF 2 header out of range");
  } else {
    fail(name, "not a PSF font");
  }
  // Only version 1 can get here with a height of 0, as the version 2 branch has already refused
  // it.
  if (font.height_ < 1) fail(name, "glyphs of no height");
  if (!has_table) fail(name, "the font has no Unicode table");
  // For example, 512 glyphs of 16 bytes after a 4-byte header put the table at 8196. This check
  // must come before the copy below, which would otherwise read past the end of bytes.
  const size_t table_at = glyphs_at + static_cast<size_t>(count) * font.glyph_bytes_;
  if (table_at > bytes.size()) fail(name, "the glyphs run past the end of the file");
  font.glyphs_.assign(bytes.begin() + glyphs_at, bytes.begin() + table_at);

  // The table: for each glyph in turn, its characters, then sequences of
  // characters (not used here), then a separator.
  size_t at = table_at;
  // A table that ends early is accepted, and the glyphs it does not reach get no characters.
  for (uint32_t glyph = 0; glyph < count && at < bytes.size(); ++glyph) {
    // Once set, this holds until the glyph's separator, so everything after the first sequence
    // mark is skipped.
    bool in_sequence = false;
    if (version1) {
      while (at + 1 < bytes.size()) {
        uint16_t value = platform::load_le16(bytes.data() + at);
        at += 2;
        if (value == kPsf1Separator) break;
        // Of several glyphs listed for one character the first is kept, since try_emplace leaves
        // an existing entry alone.
        if (value == kPsf1Sequence)
          in_sequence = true;
        else if (!in_sequence)
          font.glyph_of_.try_emplace(value, glyph);
      }
    } else {
      while (at < bytes.size()) {
        // The bytes 0xFF and 0xFE never occur in UTF-8, so they can be tested for before decoding.
        if (bytes[at] == kPsf2Separator) {
          ++at;
          break;
        }
        if (bytes[at] == kPsf2Sequence) {
          in_sequence = true;
          ++at;
          continue;
        }
        // Characters within a sequence are decoded too, as that is what moves at past them.
        auto ch = next_utf8(bytes, at, bytes.size());
        if (!ch) fail(name, "bad UTF-8 in the Unicode table");
        if (!in_sequence) font.glyph_of_.try_emplace(*ch, glyph);
      }
    }
  }
  return font;
}

const uint8_t* PsfFont::glyph(char32_t ch) const {
  auto it = glyph_of_.find(ch);
  if (it == glyph_of_.end()) return nullptr;
  // The numbers in the map are below the glyph count, so this stays inside glyphs_. The pointer is
  // good only as long as the font's data is.
  return glyphs_.data() + static_cast<size_t>(it->second) * glyph_bytes_;
}

FontChain::FontChain(std::vector<PsfFont> fonts) : fonts_(std::move(fonts)) {
  // This test has to come first, because width() and height() read the front font, which an empty
  // list does not have.
  if (fonts_.empty()) throw std::runtime_error("no font given");
  for (const PsfFont& font : fonts_)
    if (font.width() != width() || font.height() != height())
      throw std::runtime_error("the fonts differ in cell size");
}

const uint8_t* FontChain::glyph(char32_t ch) const {
  // Fonts that lack the pointers of codes 16 and 17 have the triangles.
  static const std::map<char32_t, char32_t> kOtherForm = {{0x25BA, 0x25B6}, {0x25C4, 0x25C0}};
  // Every font is asked for the character itself before any is asked for its other form, so an
  // exact glyph in the last font wins over a substitute in the first.
  for (const PsfFont& font : fonts_)
    if (const uint8_t* g = font.glyph(ch)) return g;
  if (auto it = kOtherForm.find(ch); it != kOtherForm.end())
    for (const PsfFont& font : fonts_)
      if (const uint8_t* g = font.glyph(it->second)) return g;
  return nullptr;
}

}  // namespace screenshot
