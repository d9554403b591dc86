// Writes the seed corpora of the fuzz targets into corpus/<target>/ under
// the folder given: small well-formed inputs (and a few broken ones) made
// with the project's own packer, disk set builder and airport file writer,
// so that the fuzzers start from inputs that reach deep into each reader.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "airport_data/airport_writer.h"
#include "archive/disk_image.h"
#include "archive/pack.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Set by main before the first seed function runs; seed() builds each path from it.
fs::path corpus_root;

// The name must be unique within its target: a file that is already there is overwritten, which
// also lets the program run again over an older corpus.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path folder = corpus_root / target;
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A linear congruential generator with a fixed start value, so each run writes the same bytes.
// Bits 16 to 23 are taken because the lowest bits of such a generator repeat after very few steps.
Bytes noise(size_t count, uint32_t seed_value) {
  Bytes out(count);
  uint32_t x = seed_value;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

// Lowest byte first, the order in which Input::u16 and Input::u32 read. Bits beyond the given
// number of bytes are dropped: le(4096, 2) gives the bytes 00 10 (hex), and le(65536, 2) would
// give two zeros.
std::string le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// Nearly equal lines give the packer long matches to find, the opposite of noise(). The number
// starts again at 0 after 36 lines, so 60 lines make 1060 bytes.
std::string lines_of_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "Runway " + std::to_string(i % 36) + " in use\r\n";
  return text;
}

void unpack_member_seeds() {
  const std::string t = "fuzz_unpack_member";
  seed(t, "text", text_of(pack_member("README.TXT", bytes_of(lines_of_text(40)))));
  seed(t, "ring_wrap", text_of(pack_member("WEST.BGL", noise(5000, 7))));
  seed(t, "spaces", text_of(pack_member("BLANKS", bytes_of(std::string(300, ' ') + "x"))));
  seed(t, "empty", text_of(pack_member("EMPTY.DAT", {})));
  seed(t, "long_name", text_of(pack_member(std::string(127, 'N'), bytes_of("abc"))));
  // This name and the next aim at the target's check that nothing appears beside the drive's
  // folder: one steps to the parent folder, the other is the DOS name of the printer.
  seed(t, "parent", text_of(pack_member("..\\EVIL.TXT", bytes_of("evil"))));
  seed(t, "device", text_of(pack_member("PRN", bytes_of("printed"))));
  Bytes cut = pack_member("CUT.DAT", bytes_of(lines_of_text(20)));
  // Only bytes at the end go, so the front of the member still states sizes for more than is left.
  cut.resize(cut.size() / 2);
  seed(t, "cut", text_of(cut));
}

// The unpacked size (4 bytes), the lent buffer's size (2), the mode (1: the
// rest is data to pack and damage) and the place of the damage (2), then
// the stream or the data.
void lzhuf_differential_seeds() {
  const std::string t = "fuzz_lzhuf_differential";
  const std::string text = lines_of_text(60);
  // Mode 0 passes the stream on as it is, and the place of damage is then ignored. The target adds
  // one to the buffer size, so 4096 here means a lent buffer of 4097 bytes.
  seed(t, "stream",
       le(uint32_t(text.size()), 4) + le(4096, 2) + le(0, 1) + le(0, 2) +
           text_of(lzhuf_encode(bytes_of(text))));
  // Mode 7 has bit 0 set, so the target packs the text itself, and 3 in bits 1 to 3, so it flips 1
  // << 3 = 0x08. The byte hit is 200 modulo the packed length.
  seed(t, "flipped", le(uint32_t(text.size()), 4) + le(61, 2) + le(1 | 3 << 1, 1) + le(200, 2) + text);
  // Mode 0x11 flips a bit and then cuts the stream at that same byte, so the flipped byte is
  // dropped too. The size asked for is 2120 bytes, twice the text, which is more than the stream
  // can supply.
  seed(t, "cut", le(uint32_t(2 * text.size()), 4) + le(7, 2) + le(1 | 0x10, 1) + le(300, 2) + text);
  seed(t, "noise", le(20000, 4) + le(512, 2) + le(0, 1) + le(0, 2) + text_of(noise(2000, 11)));
}

void disk_set_seeds() {
  const std::string t = "fuzz_disk_set";
  // The product's layout: members 0, 20, 21 go to the scenery folder, 22-42
  // to the APD folder; the others are never extracted.
  std::vector<std::optional<Bytes>> members(43);
  const char* names[] = {"west.spg", "WEST.BGL", "WEST2.BGL", "USA.LUP", "EAST.APD", "WEST.APD"};
  members[0] = pack_member(names[0], noise(300, 1));
  members[20] = pack_member(names[1], bytes_of(lines_of_text(12)));
  members[21] = pack_member(names[2], {});
  members[22] = pack_member(names[3], noise(200, 3));
  members[23] = pack_member(names[4], noise(1, 4));
  members[24] = pack_member(names[5], noise(150, 5));
  // Sizes run from 45 to 62 bytes, and the index is also the start value of the noise, so these
  // members differ in both length and content.
  for (int i = 25; i <= 42; ++i) {
    members[static_cast<size_t>(i)] = pack_member(
        "D" + std::to_string(i) + ".DAT", noise(20 + static_cast<size_t>(i), static_cast<uint32_t>(i)));
  }
  // The marker stands only between disks, as fuzz_support::split expects: n disks hold n - 1
  // markers and come apart into the same n pieces, provided no disk contains the marker itself.
  auto joined = [](const DiskSetImage& image) {
    std::string all;
    for (size_t d = 0; d < image.disks.size(); ++d) all += (d ? "|west|" : "") + image.disks[d];
    return all;
  };
  seed(t, "three_disks", joined(build_disk_set(members, 1200)));
  seed(t, "one_disk", joined(build_disk_set(members, 64 * 1024)));
  // A member that runs over two disk ends.
  members[0] = pack_member(names[0], noise(2000, 9));
  seed(t, "spanning", joined(build_disk_set(members, 1700)));
  // Three slots instead of 43, with only the first one filled.
  std::vector<std::optional<Bytes>> few(3);
  few[0] = pack_member(names[0], noise(100, 2));
  seed(t, "short_table", joined(build_disk_set(few, 4096)));
}

std::vector<airport_files::Airport> airports(int count) {
  std::vector<airport_files::Airport> list;
  const char* stems[] = {"ABILENE", "AKRON",    "ALBANY",   "DENVER",
                         "DENTON",  "KEY WEST", "K3 FIELD", "ZANESVILLE"};
  // The index in the name keeps names distinct although the stems repeat after eight. Airport 5 is
  // "KEY WEST 5" with region 0, elevation 105 and two runways.
  for (int i = 0; i < count; ++i) {
    airport_files::Airport a;
    a.name = std::string(stems[i % 8]) + " " + std::to_string(i);
    a.region = static_cast<uint8_t>(i % 3 == 0);
    a.elevation = static_cast<int16_t>(100 + i);
    for (int r = 0; r < (i % 4) + 1; ++r) {
      // r steps the top two bits while i % 36 stays within the low six. The fourth runway passes
      // 255 and the cast keeps the low byte: for i = 3, 0x41 + 0xC0 + 3 = 0x104 becomes 0x04.
      a.runways.push_back({static_cast<uint8_t>(0x41 + r * 0x40 + (i % 36)),
                           0x02680000u + static_cast<uint32_t>(i), 0x00010064u + static_cast<uint32_t>(r),
                           static_cast<int16_t>(900 + 100 * r), 50});
    }
    list.push_back(a);
  }
  return list;
}

void list_pages_seeds() {
  const std::string t = "fuzz_list_pages";
  // The length goes into a single byte, so the search texts together must stay within 255 bytes;
  // beyond that the target would take some of them for the start of USA.LUP.
  auto input = [](uint8_t settings, const std::string& texts, const std::string& lup) {
    return std::string(1, static_cast<char>(settings)) + static_cast<char>(texts.size()) + texts + lup;
  };
  const airport_files::Files small = airport_files::build_airport_files(airports(30));
  seed(t, "small", input(0x00, "den\nk\nK3\nzan\n[", small.lup));
  seed(t, "east_only", input(0x05, "ab\nalbany 2", small.lup));
  seed(t, "west_only", input(0x16, "d\nkey", small.lup));
  // More than one window of 512 records.
  const airport_files::Files big = airport_files::build_airport_files(airports(600));
  seed(t, "two_windows", input(0x00, "zanesville 5\nde", big.lup));
  seed(t, "cut_in_table", input(0x00, "den", small.lup.substr(0, 3000)));
  seed(t, "cut_in_record", input(0x00, "zan", small.lup.substr(0, small.lup.size() - 20)));
}

void record_reader_seeds() {
  const std::string t = "fuzz_record_reader";
  const airport_files::Files files = airport_files::build_airport_files(airports(20));
  // The first nine index records' regions and offsets.
  auto input = [&](uint8_t settings) {
    std::string bytes;
    for (int i = 0; i < 9; ++i) {
      const size_t at =
          airport_files::kBucketTableBytes + static_cast<size_t>(i) * airport_files::kIndexRecordBytes;
      // Five bytes are the region and the 32-bit offset, already in the order the target reads
      // them. The names are left out because the target writes its own.
      bytes += files.lup.substr(at, 5);
    }
    bytes += static_cast<char>(settings);
    // Only EAST.APD needs a length, as WEST.APD is all that remains. Two bytes hold it, so the
    // file must be smaller than 64 KB.
    bytes += le(static_cast<uint32_t>(files.east.size()), 2);
    return bytes + files.east + files.west;
  };
  seed(t, "first_line", input(0));
  seed(t, "fifth_line", input(4));
  seed(t, "east_only", input(0x20 | 2));
  seed(t, "west_only", input(0x10 | 7));
  // A record of 25 runways at offset 0 of both files.
  std::string record(1, static_cast<char>(25));
  record += std::string(16, '\x01');
  for (int r = 0; r < 25; ++r)
    record += std::string(1, static_cast<char>(0xC0 + r)) + std::string(20, static_cast<char>(r));
  // 45 zero bytes give all nine airports region 0 and offset 0, and the zero settings byte after
  // them keeps both data files. The record is 1 + 16 + 25 * 21 = 542 bytes long, so its length is
  // stored as 1E 02 (hex).
  std::string many(9 * 5, '\0');
  many += '\0';
  many += le(static_cast<uint32_t>(record.size()), 2);
  seed(t, "many_runways", many + record + record);
}

void fs5_ini_seeds() {
  const std::string t = "fuzz_fs5_ini";
  auto input = [](uint8_t settings, const std::string& ini, const std::string& usa = "") {
    std::string bytes(1, static_cast<char>(settings));
    bytes += '\x03';
    // The second text is written only when bit 0x10 is set; without that bit an argument for usa
    // would be dropped silently.
    if (settings & 0x10) bytes += le(static_cast<uint32_t>(usa.size()), 2) + usa;
    return bytes + ini;
  };
  seed(t, "plain", input(0, "[FS5]\r\nSOUND=ON\r\n"));
  seed(t, "listed", input(0, "[FS5]\r\nDEVICE=HOLMDRV.FSO\r\nSOUND=ON\r\n"));
  seed(t, "no_line_end", input(0, "[FS5]\r\nSOUND=ON"));
  seed(t, "ctrl_z", input(0, "\x1A"));
  // In the second line the DEVICE entry starts only after 126 other characters, not at the line's
  // beginning.
  seed(t, "long_lines",
       input(0, std::string(300, 'x') + "\r\n" + std::string(126, 'y') + "DEVICE=HOLMDRV.FSO\r\n"));
  seed(t, "empty", input(0, ""));
  seed(t, "old_backup", input(0x10, "[FS5]\r\n", "[OLD]\r\n"));
  seed(t, "only_backup", input(0x18, "", "[OLD]\r\nSOUND=OFF\r\n"));
  // The settings run from 0x11 to 0x16: the fault number in the low bits, with 0x10 added so that
  // the second text is included.
  for (uint8_t fault = 1; fault <= 6; ++fault) {
    seed(t, "fault_" + std::to_string(fault),
         input(static_cast<uint8_t>(fault | 0x10), lines_of_text(30), "[OLD]\r\n"));
  }
}

void key_decoder_seeds() {
  const std::string t = "fuzz_key_decoder";
  // A step of op 0: time byte, length byte, then the bytes. The target takes the length modulo 24,
  // so up to 23 bytes arrive as one feed.
  auto feed = [](const std::string& bytes, uint8_t after_ms = 0) {
    return std::string(1, '\0') + static_cast<char>(after_ms) + static_cast<char>(bytes.size()) + bytes;
  };
  // Op 1 after 0x40 = 64 ms. The explicit length matters for strings such as take, where a zero
  // byte would otherwise end the literal early.
  const std::string advance = std::string("\x01\x40", 2);
  const std::string take = std::string("\x02\x00", 2);
  seed(t, "arrows", feed("\x1b[A\x1b[B\x1b[C\x1bOD") + take);
  // The target's clock adds up over the steps: the lone escape arrives at 0 ms and time is
  // advanced to 64, then two escapes arrive at 74 and time is advanced to 138.
  seed(t, "lone_esc", feed("\x1b") + advance + take + feed("\x1b\x1b", 10) + advance + take);
  seed(t, "alt_and_utf8", feed("\x1bx\xc3\xa9\xe2\x94\x80\x1b\xc3\xa9") + take);
  seed(t, "function_keys", feed("\x1b[11~\x1b[24~\x1b[[A\x1bOP\x1b[3$\x1b[2;5~") + take);
  seed(t, "cut_sequences", feed("\x1b[1;") + advance + feed("\x1b[?1;2c\x1b[<0;1;1M") + take);
  // 0x83 is op 3 with the top bit set: the target compares the two decoders' deadlines and also
  // gives the reader a wake-up before "q" arrives.
  seed(t, "plain_text", feed("den\x7f\x08\r\n\t\x03") + take + std::string("\x83\x00", 2) + feed("q"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  corpus_root = argv[1];
  unpack_member_seeds();
  lzhuf_differential_seeds();
  disk_set_seeds();
  list_pages_seeds();
  record_reader_seeds();
  fs5_ini_seeds();
  key_decoder_seeds();
  return 0;
}
