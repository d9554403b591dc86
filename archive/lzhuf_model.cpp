#include "archive/lzhuf_model.h"

#include <algorithm>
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
  node_freq[kNodeCount] = kSentinelCount;
  node_parent[kRoot] = 0;
}

void Tree::update(int symbol) {
  if (node_freq[kRoot] == kRebuildCount) rebuild();
  unsigned c = node_parent[kLeafBase + symbol];
  do {
    const unsigned count = ++node_freq[c];
    if (count > node_freq[c + 1]) {
      // Move c behind the last node of the run that now counts less than it,
      // which keeps the counts in order. The counts after c are in order, so
      // that node is found by halving (runs of equal counts can be hundreds
      // of nodes long); the sentinel ends the search.
      unsigned l = c + 1;
      if (count > node_freq[l + 1]) {
        const uint16_t* first = std::lower_bound(&node_freq[l + 1], &node_freq[kNodeCount], count);
        l = static_cast<unsigned>(first - node_freq) - 1;
      }
      node_freq[c] = node_freq[l];
      node_freq[l] = static_cast<uint16_t>(count);

      const unsigned i = node_child[c];
      node_parent[i] = static_cast<uint16_t>(l);
      if (i < kLeafBase) node_parent[i + 1] = static_cast<uint16_t>(l);

      const unsigned j = node_child[l];
      node_child[l] = static_cast<uint16_t>(i);
      node_parent[j] = static_cast<uint16_t>(c);
      if (j < kLeafBase) node_parent[j + 1] = static_cast<uint16_t>(c);
      node_child[c] = static_cast<uint16_t>(j);
      c = l;
    }
    c = node_parent[c];
  } while (c != 0);
}

void Tree::rebuild() {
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
