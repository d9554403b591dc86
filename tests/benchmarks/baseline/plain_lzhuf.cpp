/*
 * Packs bytes into an LZHUF stream and unpacks such a stream again. Repeats become a length and a
 * distance into a 4096-byte ring; literals and lengths share one adaptive Huffman tree, while
 * distances use a fixed prefix code. The stream carries no code table: both sides start the same
 * tree and ring and update the tree after each symbol, so any change to one side's order of steps
 * must be made on the other. The stream holds no length either, so the decoder must be told the
 * unpacked size.
 */
#include "tests/benchmarks/baseline/plain_lzhuf.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace baseline {

namespace {

// Must stay a power of two, as positions wrap with & (N - 1).
constexpr int N = 4096;                      // ring size
constexpr int F = 60;                        // longest match
constexpr int THRESHOLD = 2;                 // longest match that is not coded
constexpr int NIL = N;                       // no node in the search tree
// Symbols 0 to 255 are literal bytes. Match lengths 3 to 60 follow as 253 + length, which gives
// 256 to 313.
constexpr int N_CHAR = 256 - THRESHOLD + F;  // 314 symbols
constexpr int T = N_CHAR * 2 - 1;            // tree nodes
constexpr int R = T - 1;                     // root
constexpr unsigned MAX_FREQ = 0x8000;

// ---- The adaptive Huffman tree, as it was first written ----

struct PlainTree {
  unsigned freq[T + 1];
  int prnt[T + N_CHAR];
  int son[T];

  void start() {
    for (int i = 0; i < N_CHAR; i++) {
      freq[i] = 1;
      son[i] = i + T;
      prnt[i + T] = i;
    }
    int i = 0;
    for (int j = N_CHAR; j <= R; j++) {
      freq[j] = freq[i] + freq[i + 1];
      son[j] = i;
      prnt[i] = prnt[i + 1] = j;
      i += 2;
    }
    // A sentinel above any count the root can reach, so the upward scan in update stops here at
    // the latest.
    freq[T] = 0xFFFF;
    // Ends the climb in update. 0 is free for this because a parent weighs more than its children
    // and so never stands at node 0.
    prnt[R] = 0;
  }

  // Halves the counts and rebuilds the tree. Leaves are gathered at the front in their old order,
  // rounding up so that a count of 1 stays 1 and none drops to 0.
  void reconst() {
    int j = 0;
    for (int i = 0; i < T; i++) {
      if (son[i] >= T) {
        freq[j] = (freq[i] + 1) / 2;
        son[j] = son[i];
        j++;
      }
    }
    for (int i = 0, j = N_CHAR; j < T; i += 2, j++) {
      unsigned f = freq[j] = freq[i] + freq[i + 1];
      int k;
      // Finds the place that keeps the order; the new sum is larger than either child's count, so
      // the scan stops before passing them.
      for (k = j - 1; f < freq[k]; k--) {
      }
      k++;
      std::memmove(&freq[k + 1], &freq[k], sizeof freq[0] * static_cast<size_t>(j - k));
      freq[k] = f;
      std::memmove(&son[k + 1], &son[k], sizeof son[0] * static_cast<size_t>(j - k));
      son[k] = i;
    }
    // Parent links are set last, since the moves above changed node positions.
    for (int i = 0; i < T; i++) {
      int k = son[i];
      if (k >= T) {
        prnt[k] = i;
      } else {
        prnt[k] = prnt[k + 1] = i;
      }
    }
  }

  void update(int c) {
    if (freq[R] == MAX_FREQ) reconst();
    c = prnt[c + T];
    do {
      unsigned k = ++freq[c];
      int l = c + 1;
      // The node has outgrown its neighbour, so it trades places with the last node of lower
      // count. In a fresh tree, counting symbol 0 raises node 0 to 2; nodes 1 to 313 hold 1 and
      // node 314 holds 2, so it swaps with node 313.
      if (k > freq[l]) {
        while (k > freq[++l]) {
        }
        l--;
        freq[c] = freq[l];
        freq[l] = k;
        int i = son[c];
        prnt[i] = l;
        if (i < T) prnt[i + 1] = l;
        int j = son[l];
        son[l] = i;
        prnt[j] = c;
        if (j < T) prnt[j + 1] = c;
        son[c] = j;
        c = l;
      }
    } while ((c = prnt[c]) != 0);
  }
};

// The prefix code of a distance's upper 6 bits: code and length by value,
// and by the first 8 stream bits the value and the code length.
struct PositionTables {
  unsigned char p_len[64], p_code[64];
  unsigned char d_code[256], d_len[256];

  // Assigns codes in rising order, left-aligned in a byte. Value 0 gets 000 and fills d_code[0] to
  // d_code[31]; value 1 gets 0010 and fills 32 to 47. Together the codes fill all 256 entries.
  PositionTables() {
    static const int per_length[] = {1, 3, 8, 12, 24, 16};  // values with 3..8-bit codes
    unsigned code = 0;
    int value = 0;
    for (int n = 0; n < 6; n++) {
      const int length = 3 + n;
      for (int i = 0; i < per_length[n]; i++, value++, code++) {
        p_len[value] = static_cast<unsigned char>(length);
        p_code[value] = static_cast<unsigned char>(code << (8 - length));
        for (unsigned b = 0; b < (1u << (8 - length)); b++) {
          d_code[p_code[value] + b] = static_cast<unsigned char>(value);
          d_len[p_code[value] + b] = static_cast<unsigned char>(length);
        }
      }
      code <<= 1;
    }
  }
};

const PositionTables& tables() {
  static const PositionTables t;
  return t;
}

// ---- Decoder ----

struct PlainDecoder {
  PlainTree tree;
  unsigned char text_buf[N];
  // The next stream bit is the top one; getlen counts the bits held.
  uint16_t getbuf = 0;
  unsigned getlen = 0;
  FILE* infile = nullptr;

  // Refills to at least 9 bits before taking one, so bytes are fetched somewhat ahead of need.
  // Past the end of the file, zeros are supplied.
  int GetBit() {
    while (getlen <= 8) {
      int i = getc(infile);
      if (i < 0) i = 0;
      getbuf = static_cast<uint16_t>(getbuf | (i << (8 - getlen)));
      getlen += 8;
    }
    unsigned i = getbuf;
    getbuf = static_cast<uint16_t>(getbuf << 1);
    getlen--;
    return (i & 0x8000) != 0;
  }

  int GetByte() {
    while (getlen <= 8) {
      int i = getc(infile);
      if (i < 0) i = 0;
      getbuf = static_cast<uint16_t>(getbuf | (i << (8 - getlen)));
      getlen += 8;
    }
    unsigned i = getbuf;
    getbuf = static_cast<uint16_t>(getbuf << 8);
    getlen -= 8;
    return static_cast<int>(i >> 8);
  }

  int DecodeChar() {
    int c = tree.son[R];
    while (c < T) {
      // Siblings are neighbours, so the bit picks the first or the second.
      c += GetBit();
      c = tree.son[c];
    }
    c -= T;
    tree.update(c);
    return c;
  }

  int DecodePosition() {
    int i = GetByte();
    int c = tables().d_code[i] << 6;
    // A code of length L is followed by 6 plain bits, and 8 of these L + 6 bits are already in i.
    // For L = 3, one more is read.
    int j = tables().d_len[i] - 2;
    while (j--) i = (i << 1) + GetBit();
    return c | (i & 0x3f);
  }
};

// ---- Encoder ----

class TreeEncoder {
 public:
  explicit TreeEncoder(std::vector<uint8_t>& out) : out_(out) {}

  // Meant for one call per object, as the bit buffer is not reset. s is where the next input byte
  // goes, r the start of the string being coded.
  void encode(const uint8_t* data, size_t size) {
    tree_.start();
    InitTree();
    size_t next = 0;
    auto get = [&]() -> int { return next < size ? data[next++] : -1; };
    int s = 0;
    int r = N - F;
    std::memset(text_buf, ' ', static_cast<size_t>(r));
    int len;
    int c;
    for (len = 0; len < F && (c = get()) != -1; len++) text_buf[r + len] = static_cast<unsigned char>(c);
    if (len == 0) return;
    // Enters the blanks before r, so that leading spaces in the data can already match.
    // InsertNode(r) comes last because its match is the one used.
    for (int i = 1; i <= F; i++) InsertNode(r - i);
    InsertNode(r);
    do {
      // Near the end of the data the ring beyond len holds bytes that are not input, and a match
      // must not cover them.
      if (match_length > len) match_length = len;
      if (match_length <= THRESHOLD) {
        match_length = 1;
        EncodeChar(text_buf[r]);
      } else {
        EncodeChar(255 - THRESHOLD + match_length);
        EncodePosition(match_position);
      }
      // Saved because each InsertNode below overwrites match_length.
      const int last_match_length = match_length;
      int i;
      for (i = 0; i < last_match_length && (c = get()) != -1; i++) {
        // The old string must leave the tree before its byte changes, since the tree is ordered by
        // ring contents.
        DeleteNode(s);
        text_buf[s] = static_cast<unsigned char>(c);
        // Mirrors the first F - 1 bytes behind the ring, so that comparisons of F bytes need no
        // wrapping.
        if (s < F - 1) text_buf[s + N] = static_cast<unsigned char>(c);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        InsertNode(r);
      }
      // Input has run out: the window moves on for the rest of the match and len shrinks. After 3
      // of 5 bytes were read, this runs twice.
      while (i++ < last_match_length) {
        DeleteNode(s);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        if (--len) InsertNode(r);
      }
    } while (len > 0);
    EncodeEnd();
  }

 private:
  void InitTree() {
    // One root per first byte, using its right link only; this is why InsertNode starts with cmp =
    // 1.
    for (int i = N + 1; i <= N + 256; i++) rson[i] = NIL;
    for (int i = 0; i < N; i++) dad[i] = NIL;
  }

  // Inserts the string at r into the tree and leaves the longest match
  // with it in match_length and match_position (the nearest of equals).
  void InsertNode(int r) {
    int cmp = 1;
    const unsigned char* key = &text_buf[r];
    int p = N + 1 + key[0];
    rson[r] = lson[r] = NIL;
    match_length = 0;
    int i;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != NIL) {
          p = rson[p];
        } else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != NIL) {
          p = lson[p];
        } else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      for (i = 1; i < F; i++) {
        if ((cmp = key[i] - text_buf[p + i]) != 0) break;
      }
      if (i > THRESHOLD) {
        // Distance 0 means the byte just before r. With r = 5 and p = 4094 the result is 6.
        const int distance = ((r - p) & (N - 1)) - 1;
        if (i > match_length) {
          match_position = distance;
          if ((match_length = i) >= F) break;
        } else if (i == match_length && distance < match_position) {
          match_position = distance;
        }
      }
    }
    // A string equal to the new one for F bytes: the new one takes its place.
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p) {
      rson[dad[p]] = r;
    } else {
      lson[dad[p]] = r;
    }
    dad[p] = NIL;
  }

  void DeleteNode(int p) {
    if (dad[p] == NIL) return;
    int q;
    if (rson[p] == NIL) {
      q = lson[p];
    } else if (lson[p] == NIL) {
      q = rson[p];
    } else {
      q = lson[p];
      // With two children, the largest string of the left subtree takes p's place, which keeps the
      // order.
      if (rson[q] != NIL) {
        do {
          q = rson[q];
        } while (rson[q] != NIL);
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p) {
      rson[dad[p]] = q;
    } else {
      lson[dad[p]] = q;
    }
    dad[p] = NIL;
  }

  // Puts the top l bits of c.
  void Putcode(int l, uint32_t c) {
    for (int k = 0; k < l; k++) {
      putbuf = static_cast<uint8_t>((putbuf << 1) | ((c >> 31) & 1));
      c <<= 1;
      if (++putlen == 8) {
        out_.push_back(putbuf);
        putbuf = 0;
        putlen = 0;
      }
    }
  }

  // Climbing from leaf to root yields the last bit first, so each bit enters at the top and pushes
  // the others down. An odd node is a second sibling, a 1 bit.
  void EncodeChar(int c) {
    uint32_t code = 0;
    int length = 0;
    int k = tree_.prnt[c + T];
    do {
      code >>= 1;
      if (k & 1) code |= 0x80000000u;
      length++;
    } while ((k = tree_.prnt[k]) != R);
    Putcode(length, code);
    tree_.update(c);
  }

  // Distance 100 is 1 * 64 + 36: the code 0010, then 100100.
  void EncodePosition(int c) {
    const int i = c >> 6;
    Putcode(tables().p_len[i], static_cast<uint32_t>(tables().p_code[i]) << 24);
    Putcode(6, static_cast<uint32_t>(c & 0x3f) << 26);
  }

  void EncodeEnd() {
    if (putlen > 0) out_.push_back(static_cast<uint8_t>(putbuf << (8 - putlen)));
  }

  std::vector<uint8_t>& out_;
  PlainTree tree_;
  unsigned char text_buf[N + F - 1] = {};
  int lson[N + 1];
  int rson[N + 257];
  // Slot N takes the writes made through NIL links, which spares a test for missing children.
  int dad[N + 1];
  int match_position = 0;
  int match_length = 0;
  uint8_t putbuf = 0;
  int putlen = 0;
};

}  // namespace

void plain_decode(FILE* in, FILE* out, uint32_t unpacked_size) {
  // Shared by all calls, so calls must not overlap; the assignment below clears what the last one
  // left.
  static PlainDecoder d;
  d = PlainDecoder{};
  d.infile = in;
  d.tree.start();
  std::memset(d.text_buf, ' ', N - F);
  int r = N - F;
  for (uint32_t count = 0; count < unpacked_size;) {
    int c = d.DecodeChar();
    if (c < 256) {
      putc(c, out);
      d.text_buf[r++] = static_cast<unsigned char>(c);
      r &= (N - 1);
      count++;
    } else {
      const int i = (r - d.DecodePosition() - 1) & (N - 1);
      const int j = c - 255 + THRESHOLD;
      // Goes byte by byte because source and target may overlap: distance 0 with length 5 repeats
      // the last byte five times.
      for (int k = 0; k < j; k++) {
        c = d.text_buf[(i + k) & (N - 1)];
        putc(c, out);
        d.text_buf[r++] = static_cast<unsigned char>(c);
        r &= (N - 1);
        count++;
      }
    }
  }
}

namespace {

// A file of its own under the temporary folder, removed with the object.
class TempFile {
 public:
  TempFile() {
    std::random_device random;
    const std::string name = "plain_lzhuf_" + std::to_string(random()) + "_" + std::to_string(random());
    path_ = std::filesystem::temp_directory_path() / name;
    file_ = std::fopen(path_.string().c_str(), "w+b");
    if (!file_) throw std::runtime_error("cannot make " + path_.string());
  }
  ~TempFile() {
    // Closed before removal, as Windows does not delete a file that is open this way.
    std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  FILE* get() const { return file_; }

 private:
  std::filesystem::path path_;
  FILE* file_;
};

}  // namespace

PlainDecoding plain_decode_bytes(std::span<const uint8_t> stream, uint32_t unpacked_size) {
  TempFile in;
  TempFile out;
  if (!stream.empty()) std::fwrite(stream.data(), 1, stream.size(), in.get());
  // C requires a repositioning between writing and reading the same stream.
  std::rewind(in.get());
  plain_decode(in.get(), out.get(), unpacked_size);
  PlainDecoding decoding;
  // The file position equals the bytes getc took; zeros supplied after the end do not count.
  decoding.stream_bytes_read = static_cast<size_t>(std::ftell(in.get()));
  const long written = std::ftell(out.get());
  decoding.output.resize(static_cast<size_t>(written));
  std::rewind(out.get());
  if (written > 0) std::fread(decoding.output.data(), 1, decoding.output.size(), out.get());
  return decoding;
}

std::vector<uint8_t> tree_encode(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  auto encoder = std::make_unique<TreeEncoder>(out);
  encoder->encode(data, size);
  return out;
}

}  // namespace baseline
