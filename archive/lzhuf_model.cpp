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
  std::memset(watch, 0, sizeof watch);
  watch_mark = 0;
  watched_moved = true;
}

void Tree::new_watch() {
  watched_moved = false;
  if (++watch_mark != 0) return;
  std::memset(watch, 0, sizeof watch);
  watch_mark = 1;
}

// Counts node c and every node above it once more, moving nodes as needed.
void Tree::count_up_from(unsigned c) {
  do {
    const unsigned count = ++node_freq[c];
    if (count > node_freq[c + 1]) c = move_up(c, count);
    c = node_parent[c];
  } while (c != 0);
}

void Tree::update(int symbol) {
  if (node_freq[kRoot] == kRebuildCount) rebuild();
  count_up_from(node_parent[kLeafBase + symbol]);
}

void Tree::rebuild() {
  watched_moved = true;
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
  // much as it does.
  for (int i = 0, n = kSymbolCount; n < kNodeCount; i += 2, ++n) {
    const unsigned f = node_freq[i] + node_freq[i + 1];
    int k = n - 1;
    while (f < node_freq[k]) --k;
    ++k;
    const size_t moved = static_cast<size_t>(n - k);
    std::memmove(&node_freq[k + 1], &node_freq[k], moved * sizeof node_freq[0]);
    node_freq[k] = static_cast<uint16_t>(f);
    std::memmove(&node_child[k + 1], &node_child[k], moved * sizeof node_child[0]);
    node_child[k] = static_cast<uint16_t>(i);
  }
  for (int i = 0; i < kNodeCount; ++i) {
    const unsigned k = node_child[i];
    node_parent[k] = static_cast<uint16_t>(i);
    if (k < kLeafBase) node_parent[k + 1] = static_cast<uint16_t>(i);
  }
}

}  // namespace lzhuf
