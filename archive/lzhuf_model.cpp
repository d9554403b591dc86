#include "archive/lzhuf_model.h"

#include <cstring>

namespace lzhuf {

void Tree::init() {
  for (int i = 0; i < kSymbolCount; ++i) {
    node_freq[i] = 1;
    node_child[i] = static_cast<uint16_t>(kLeafBase + i);
    node_parent[kLeafBase + i] = static_cast<uint16_t>(i);
  }
  for (int i = 0, j = kSymbolCount; j < kNodeCount; i += 2, ++j) {
    node_freq[j] = static_cast<uint16_t>(node_freq[i] + node_freq[i + 1]);
    node_child[j] = static_cast<uint16_t>(i);
    node_parent[i] = node_parent[i + 1] = static_cast<uint16_t>(j);
  }
  for (int i = kNodeCount; i < kNodeCount + 1 + kSearchSpan; ++i) node_freq[i] = kSentinelCount;
  node_parent[kRoot] = 0;
  std::memset(run_after_guess, 0, sizeof run_after_guess);
  std::memset(watch, 0, sizeof watch);
  watch_mark = 0;
  reshaped_count = kRemakeAll;
}

void Tree::new_watch() {
  reshaped_count = 0;
  if (++watch_mark != 0) return;
  std::memset(watch, 0, sizeof watch);
  watch_mark = 1;
}

// Counts node c and every node above it once more, moving nodes as needed.
// The climb ends on reaching the root, which never moves (the sentinel
// after it counts more): the end is known one parent look-up sooner.
// The slot is a size_t, so that no level widens it again before use.
void Tree::count_up_from(size_t c) {
  while (c != kRoot) {
    const unsigned count = ++node_freq[c];
    if (count > node_freq[c + 1]) [[unlikely]]
      c = move_up_seldom(c, count);
    c = node_parent[c];
  }
  ++node_freq[kRoot];
}

[[gnu::noinline]] void Tree::note_reshaped(unsigned a, unsigned b) {
  if (reshaped_count + 2 > kMaxReshaped) {
    reshaped_count = kRemakeAll;
    return;
  }
  reshaped[reshaped_count++] = static_cast<uint16_t>(a);
  reshaped[reshaped_count++] = static_cast<uint16_t>(b);
}

[[gnu::noinline]] size_t Tree::move_up_seldom(size_t c, unsigned count) { return move_up(c, count); }

[[gnu::noinline]] void Tree::move_and_count_up(size_t c, unsigned count) {
  count_up_from(node_parent[move_up(c, count)]);
}

void Tree::update(int symbol) {
  if (node_freq[kRoot] == kRebuildCount) rebuild();
  count_up_from(node_parent[kLeafBase + symbol]);
}

void Tree::rebuild() {
  reshaped_count = kRemakeAll;
  // Gather the leaves in their order, halving their counts.
  int j = 0;
  for (int i = 0; i < kNodeCount; ++i) {
    if (node_child[i] >= kLeafBase) {
      node_freq[j] = static_cast<uint16_t>((node_freq[i] + 1u) / 2u);
      node_child[j] = node_child[i];
      ++j;
    }
  }
  // Join them pairwise; each new node goes after every node that counts as
  // much as it does. The joined counts come out in order, as the leaves
  // are, so the tree is the two merged: a leaf goes first unless the next
  // joined node, whose two children are then in place, counts less.
  uint16_t leaf_freq[kSymbolCount];
  uint16_t leaf_child[kSymbolCount];
  std::memcpy(leaf_freq, node_freq, sizeof leaf_freq);
  std::memcpy(leaf_child, node_child, sizeof leaf_child);
  int leaf = 0;
  int joined = 0;  // the next joined node's children are 2 * joined and 2 * joined + 1
  for (int n = 0; n < kNodeCount; ++n) {
    const bool can_join = 2 * joined + 1 < n;
    const unsigned f = can_join ? unsigned{node_freq[2 * joined]} + node_freq[2 * joined + 1] : 0;
    if (leaf < kSymbolCount && (!can_join || leaf_freq[leaf] <= f)) {
      node_freq[n] = leaf_freq[leaf];
      node_child[n] = leaf_child[leaf];
      ++leaf;
    } else {
      node_freq[n] = static_cast<uint16_t>(f);
      node_child[n] = static_cast<uint16_t>(2 * joined);
      ++joined;
    }
  }
  for (int i = 0; i < kNodeCount; ++i) {
    const unsigned k = node_child[i];
    node_parent[k] = static_cast<uint16_t>(i);
    if (k < kLeafBase) node_parent[k + 1] = static_cast<uint16_t>(i);
  }
}

}  // namespace lzhuf
