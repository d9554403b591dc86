#pragma once
// The LZHUF coding model shared by the packer and the unpacker: the ring
// and match constants, and the adaptive Huffman tree over the 314 symbols
// with its update and rebuild. Both sides run the same tree in step, so a
// symbol's code is whatever path the tree holds for it at that moment.
#include <cstddef>
#include <cstdint>

namespace lzhuf {

// LZSS ring and matches.
constexpr int kRingSize = 4096;  // a distance is 12 bits
constexpr int kRingMask = kRingSize - 1;
constexpr int kMaxMatch = 60;                      // longest match
constexpr int kThreshold = 2;                      // matches this long or shorter are never coded
constexpr int kMinMatch = kThreshold + 1;          // shortest coded match
constexpr int kRingStart = kRingSize - kMaxMatch;  // 4036: first write position
constexpr uint8_t kRingFill = 0x20;                // ring[0..kRingStart) starts as spaces

// Symbols: 0-255 literal bytes, 256 + (length - 3) a match of that length.
constexpr int kLiteralCount = 256;
constexpr int kSymbolCount = kLiteralCount + kMaxMatch - kThreshold;  // 314
constexpr int kFirstMatchSymbol = kLiteralCount;
constexpr int match_symbol(int length) { return kFirstMatchSymbol + length - kMinMatch; }
constexpr int match_length(int symbol) { return symbol - kFirstMatchSymbol + kMinMatch; }

// Huffman tree.
constexpr int kNodeCount = 2 * kSymbolCount - 1;  // 627
constexpr int kRoot = kNodeCount - 1;             // 626
constexpr int kLeafBase = kNodeCount;             // child entries >= this are leaves: kLeafBase + symbol
constexpr uint16_t kRebuildCount = 0x8000;        // root count that makes the next update rebuild
constexpr uint16_t kSentinelCount = 0xFFFF;       // node_freq[kNodeCount], ends the swap search

// Distances: the upper 6 bits go through a fixed prefix code, the lower 6
// bits follow as they are.
constexpr int kDistanceLowBits = 6;
constexpr int kDistanceHighCount = kRingSize >> kDistanceLowBits;  // 64

// The adaptive Huffman tree. Nodes are ordered so that counts never
// decrease with the index; the two children of an internal node are
// node_child[n] and node_child[n] + 1, so a node with an odd index is a
// second child (bit 1) and one with an even index a first child (bit 0).
struct Tree {
  static constexpr int kSearchSpan = 8;  // counts compared at once by the swap search

  // + the sentinel, + room for the swap search to look kSearchSpan past it.
  uint16_t node_freq[kNodeCount + 1 + kSearchSpan];
  uint16_t node_child[kNodeCount];                  // first child, or kLeafBase + symbol
  uint16_t node_parent[kNodeCount + kSymbolCount];  // parent of node i; [kLeafBase + s] = leaf of s
  // A guess at where the run of nodes that count n ends, by n modulo the
  // table's size: the slot that last left that run (moved past it, or a
  // leaf at its end counted up), the run's last node then being the one
  // before it. The swap search tries it first and takes it only when the
  // counts there prove it right. Every guess is a slot of the tree, so the
  // proof reads inside the counts without a range test.
  static constexpr unsigned kRunEndGuesses = 1024;
  uint16_t run_after_guess[kRunEndGuesses];

  // A reader may keep a copy of the tree's upper shape (the decoder keeps
  // its upper levels as a table of slots). The copy holds while no slot it
  // names above its last level changes its children: those slots carry
  // watch_mark in watch. An exchange of a watched slot with an internal
  // node on either side is noted in `reshaped` (both slots; two leaves
  // trading places change no shape). One that finds no room, or a rebuild,
  // sets reshaped_count to kRemakeAll: the copy is to be made whole again.
  static constexpr int kMaxReshaped = 8;
  static constexpr int kRemakeAll = kMaxReshaped + 1;
  uint16_t watch[kNodeCount];
  uint16_t watch_mark;
  int reshaped_count;
  uint16_t reshaped[kMaxReshaped];
  // A mark that no node carries yet, and nothing noted.
  void new_watch();

  // Every symbol with count 1, paired off in index order.
  void init();
  // Counts symbol s once more, first rebuilding when the root is full.
  // Short of a rebuild, the root counts exactly one more after it.
  void update(int symbol);
  // The same, given the nodes from the root down to the symbol's leaf as the
  // walk that read or wrote its code found them: path[0] the root,
  // path[depth] the leaf. The counts go up along them without a parent
  // look-up each, until a node moves.
  inline void update(int symbol, const uint16_t* path, int depth) {
    update(symbol, path, depth, path[depth]);
  }
  // The same with the leaf's slot (path[depth]) as the walk holds it.
  inline void update(int symbol, const uint16_t* path, int depth, unsigned leaf);
  // The same while the root counts less than kRebuildCount: no rebuild due.
  inline void count_up_along(const uint16_t* path, int depth, unsigned leaf);
  // Halves every leaf count (rounding up) and rebuilds the tree from them.
  void rebuild();

  uint16_t root_count() const { return node_freq[kRoot]; }
  uint16_t leaf_of(int symbol) const { return node_parent[kLeafBase + symbol]; }
  // The deepest a leaf can lie: the tree is a Huffman tree of counts that
  // sum to at most kRebuildCount, every leaf counting at least 1, so each
  // level up a path counts at least the two below it together (Fibonacci
  // numbers), and the 24th Fibonacci number is past 0x8000.
  static constexpr int kMaxDepth = 21;

 private:
  inline size_t move_up(size_t c, unsigned count);
  // The same out of line, for the climb, where few nodes move.
  size_t move_up_seldom(size_t c, unsigned count);
  void count_up_from(size_t c);
  // Moves node c, just counted up to `count`, and counts up the nodes above
  // its new place. Out of line, where the move has registers to itself.
  void move_and_count_up(size_t c, unsigned count);
  void note_reshaped(unsigned a, unsigned b);
};

// Node c has just been counted up to `count`, past node c + 1: moves it
// behind the last node of the run after it that counts less, which keeps
// the counts in order, and returns its new place. The counts after c are in
// order, so the run's length is the number of them below `count`, counted
// kSearchSpan at a time without a branch each; the sentinel and the
// padding after it (all 0xFFFF) end the search.
inline size_t Tree::move_up(size_t c, unsigned count) {
  // The run that c leaves counts count - 1; its last node is the one that
  // counts that much before a node that counts more. A guess at c + 1 or
  // before is no use: the run starts at c + 1.
  uint16_t& guess = run_after_guess[(count - 1) % kRunEndGuesses];
  const size_t after = guess;
  size_t l = after - 1;
  if (after <= c + 1 || node_freq[l] != count - 1 || node_freq[after] < count) {
    l = c + 1;
    for (;;) {
      unsigned below = 0;
#pragma GCC unroll 8
      for (int k = 1; k <= kSearchSpan; ++k) below += node_freq[l + k] < count;
      l += below;
      if (below < kSearchSpan) break;
    }
  }
  guess = static_cast<uint16_t>(l);
  node_freq[c] = static_cast<uint16_t>(count - 1);  // what l counts: the run's count
  node_freq[l] = static_cast<uint16_t>(count);

  const size_t i = node_child[c];
  const size_t j = node_child[l];
  node_child[l] = static_cast<uint16_t>(i);
  node_child[c] = static_cast<uint16_t>(j);
  node_parent[i] = static_cast<uint16_t>(l);
  if (i < kLeafBase) node_parent[i + 1] = static_cast<uint16_t>(l);
  node_parent[j] = static_cast<uint16_t>(c);
  if (j < kLeafBase) node_parent[j + 1] = static_cast<uint16_t>(c);
  // Last, so that only c and l are kept across the call; the children
  // first, as 9 moves in 10 exchange two leaves.
  if ((i < kLeafBase || j < kLeafBase) && (watch[c] == watch_mark || watch[l] == watch_mark))
    note_reshaped(static_cast<unsigned>(c), static_cast<unsigned>(l));
  return l;
}

inline void Tree::update(int symbol, const uint16_t* path, int depth, unsigned leaf) {
  if (node_freq[kRoot] == kRebuildCount) {
    rebuild();
    count_up_from(node_parent[kLeafBase + symbol]);
    return;
  }
  count_up_along(path, depth, leaf);
}

inline void Tree::count_up_along(const uint16_t* path, int depth, unsigned leaf) {
  // Until a node moves, the parent of path[i] is path[i - 1]; after a move
  // the parents are looked up again.
  // The leaf first, on its own: it moves far more often than the nodes
  // above it.
  uint16_t* const leaf_freq = node_freq + leaf;
  // Counts stay below 0xFFFF, so the count before is leaf_count - 1.
  const unsigned leaf_was = leaf_freq[0];
  const unsigned leaf_count = leaf_was + 1;
  leaf_freq[0] = static_cast<uint16_t>(leaf_count);
  if (leaf_count > leaf_freq[1]) {
    move_and_count_up(leaf, leaf_count);
    return;
  }
  // The leaf was the last of its run, which now ends before it.
  run_after_guess[leaf_was % kRunEndGuesses] = static_cast<uint16_t>(leaf);
  // Counted down by index to 0: the end test needs no pointer to the
  // path's start.
  for (int i = depth - 1; i > 0; --i) {
    const size_t slot = path[i];
    uint16_t* const freq = node_freq + slot;
    const unsigned count = ++freq[0];
    if (count > freq[1]) {
      move_and_count_up(slot, count);
      return;
    }
  }
  // The root never moves: the sentinel after it counts more.
  ++node_freq[kRoot];
}

}  // namespace lzhuf
