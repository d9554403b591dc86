#pragma once
// The LZHUF coding model shared by the packer and the unpacker: the ring
// and match constants, and the adaptive Huffman tree over the 314 symbols
// with its update and rebuild. Both sides run the same tree in step, so a
// symbol's code is whatever path the tree holds for it at that moment.
#include <cstdint>

namespace lzhuf {

// LZSS ring and matches.
constexpr int kRingSize = 4096;                         // a distance is 12 bits
constexpr int kRingMask = kRingSize - 1;
constexpr int kMaxMatch = 60;                           // longest match
constexpr int kThreshold = 2;                           // matches this long or shorter are never coded
constexpr int kMinMatch = kThreshold + 1;               // shortest coded match
constexpr int kRingStart = kRingSize - kMaxMatch;       // 4036: first write position
constexpr uint8_t kRingFill = 0x20;                     // ring[0..kRingStart) starts as spaces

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
  uint16_t node_freq[kNodeCount + 1];               // + the sentinel
  uint16_t node_child[kNodeCount];                  // first child, or kLeafBase + symbol
  uint16_t node_parent[kNodeCount + kSymbolCount];  // parent of node i; [kLeafBase + s] = leaf of s

  // Every symbol with count 1, paired off in index order.
  void init();
  // Counts symbol s once more, first rebuilding when the root is full.
  void update(int symbol);
  // Halves every leaf count (rounding up) and rebuilds the tree from them.
  void rebuild();

  uint16_t root_count() const { return node_freq[kRoot]; }
  uint16_t leaf_of(int symbol) const { return node_parent[kLeafBase + symbol]; }
};

}  // namespace lzhuf
