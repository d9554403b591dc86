// The adaptive Huffman tree shared by packer and unpacker.
#include "archive/lzhuf_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace lzhuf;

// The shape every tree must keep: counts in order, each internal node the
// sum of its two children, parents that point back, and every symbol in
// exactly one leaf.
::testing::AssertionResult well_formed(const Tree& tree) {
  // The sentinel after the root ends the search for a swap place in update, so it must stay above
  // every real count.
  if (tree.node_freq[kNodeCount] != kSentinelCount)
    return ::testing::AssertionFailure() << "sentinel changed";
  std::vector<int> times_child(kNodeCount, 0);
  std::vector<int> leaf_seen(kSymbolCount, 0);
  for (int n = 0; n < kNodeCount; ++n) {
    // The root is left out of this comparison because its right neighbour is the sentinel, not a
    // node.
    if (n + 1 < kNodeCount && tree.node_freq[n] > tree.node_freq[n + 1]) {
      return ::testing::AssertionFailure() << "counts out of order at node " << n;
    }
    const unsigned child = tree.node_child[n];
    // A child entry has two meanings: from kLeafBase up it is a leaf and its symbol; below that it
    // is the first of two neighbouring nodes, the second being child + 1.
    if (child >= kLeafBase) {
      const unsigned symbol = child - kLeafBase;
      if (symbol >= kSymbolCount) return ::testing::AssertionFailure() << "bad leaf at node " << n;
      ++leaf_seen[symbol];
      if (tree.node_parent[child] != n)
        return ::testing::AssertionFailure() << "leaf link of symbol " << symbol;
    } else {
      // Both children must lie below their parent, and pairs start at even places, so node 7's
      // sibling is node 6 and never node 8.
      if (child + 1 >= static_cast<unsigned>(n) || child % 2 != 0) {
        return ::testing::AssertionFailure() << "bad children " << child << " of node " << n;
      }
      ++times_child[child];
      ++times_child[child + 1];
      if (tree.node_parent[child] != n || tree.node_parent[child + 1] != n) {
        return ::testing::AssertionFailure() << "parent link of the children of node " << n;
      }
      if (tree.node_freq[n] != tree.node_freq[child] + tree.node_freq[child + 1]) {
        return ::testing::AssertionFailure() << "count of node " << n << " is not its children's sum";
      }
    }
  }
  // The root is nobody's child and is left out; every other node must have exactly one parent.
  for (int n = 0; n < kRoot; ++n) {
    if (times_child[n] != 1)
      return ::testing::AssertionFailure() << "node " << n << " is a child " << times_child[n] << " times";
  }
  for (int s = 0; s < kSymbolCount; ++s) {
    if (leaf_seen[s] != 1)
      return ::testing::AssertionFailure() << "symbol " << s << " in " << leaf_seen[s] << " leaves";
  }
  return ::testing::AssertionSuccess();
}

// The tree's algorithms transcribed step by step in the plainest form, to
// hold the shared model to them while it is made faster.
struct PlainTree {
  // One count more than there are nodes, for the sentinel. The parent list is longer too, because
  // leaf entries (kLeafBase + symbol) index it just as nodes do.
  std::vector<unsigned> freq = std::vector<unsigned>(kNodeCount + 1, 0);
  std::vector<unsigned> child = std::vector<unsigned>(kNodeCount, 0);
  std::vector<unsigned> parent = std::vector<unsigned>(kNodeCount + kSymbolCount, 0);

  PlainTree() {
    for (int i = 0; i < kSymbolCount; ++i) {
      freq[i] = 1;
      child[i] = kLeafBase + i;
      parent[kLeafBase + i] = i;
    }
    // Pairs neighbours from the left: nodes 0 and 1 get parent 314, 2 and 3 get 315, and so on
    // until 624 and 625 get the root, 626.
    for (int i = 0, j = kSymbolCount; j <= kRoot; ++j, i += 2) {
      freq[j] = freq[i] + freq[i + 1];
      child[j] = i;
      parent[i] = parent[i + 1] = j;
    }
    freq[kNodeCount] = 0xFFFF;
    // Zero ends the climb in update. It can't be mistaken for a real parent, since children lie
    // below their parent and node 0 has nothing below it.
    parent[kRoot] = 0;
  }

  void update(int s) {
    // This has to come before the leaf is looked up, because a rebuild moves the leaves.
    if (freq[kRoot] == 0x8000) rebuild();
    unsigned c = parent[kLeafBase + s];
    do {
      const unsigned k = ++freq[c];
      if (k > freq[c + 1]) {
        // Finds the last node with a count below k, the farthest place this node can go without
        // breaking the order. Counts 3, 3, 3, 5 with the first raised to 4 swap with the third and
        // become 3, 3, 4, 5. The sentinel stops the search at the latest.
        unsigned l = c + 1;
        while (freq[l + 1] < k) ++l;
        freq[c] = freq[l];
        freq[l] = k;
        // The two nodes trade their subtrees along with their counts. A leaf has one link back to
        // mend, an internal node has two, one for each child.
        const unsigned i = child[c];
        parent[i] = l;
        if (i < kLeafBase) parent[i + 1] = l;
        const unsigned j = child[l];
        child[l] = i;
        parent[j] = c;
        if (j < kLeafBase) parent[j + 1] = c;
        child[c] = j;
        // The climb goes on from the new place, so that the parent counted next is the one the
        // symbol now hangs under.
        c = l;
      }
      c = parent[c];
    } while (c != 0);
  }

  void rebuild() {
    std::vector<std::pair<unsigned, unsigned>> leaves;  // (count, child entry)
    for (int i = 0; i < kNodeCount; ++i) {
      // Rounding up keeps a count of 1 at 1, so no symbol drops to zero; 5 becomes 3. Halving
      // never reverses two counts, so the leaves stay sorted.
      if (child[i] >= kLeafBase) leaves.emplace_back((freq[i] + 1) / 2, child[i]);
    }
    for (size_t j = 0; j < leaves.size(); ++j) {
      freq[j] = leaves[j].first;
      child[j] = leaves[j].second;
    }
    // Nodes i and i + 1 are the next two without a parent, and j is the first free place. Their
    // sum is inserted among the sorted nodes before j.
    for (int i = 0, j = kSymbolCount; j < kNodeCount; i += 2, ++j) {
      const unsigned f = freq[i] + freq[i + 1];
      // Searches down past larger counts and stops at an equal one, so the new node goes behind
      // its equals. It stops at i + 1 at the latest, as the sum is not below that count, so a
      // parent never lands before its children.
      int k = j - 1;
      while (f < freq[k]) --k;
      ++k;
      // Entries k .. j-1 move up by one; the new node takes place k.
      std::rotate(freq.begin() + k, freq.begin() + j, freq.begin() + j + 1);
      freq[k] = f;
      std::rotate(child.begin() + k, child.begin() + j, child.begin() + j + 1);
      child[k] = i;
    }
    // The links can be set only now, because the insertions above kept shifting nodes. The root is
    // no node's child and keeps its parent of 0.
    for (int i = 0; i < kNodeCount; ++i) {
      const unsigned k = child[i];
      if (k >= kLeafBase) {
        parent[k] = i;
      } else {
        parent[k] = parent[k + 1] = i;
      }
    }
  }
};

::testing::AssertionResult same_as_plain(const Tree& tree, const PlainTree& plain) {
  // Runs one past the nodes to take in the sentinel.
  for (int i = 0; i <= kNodeCount; ++i) {
    if (tree.node_freq[i] != plain.freq[i]) return ::testing::AssertionFailure() << "node_freq[" << i << "]";
  }
  for (int i = 0; i < kNodeCount; ++i) {
    if (tree.node_child[i] != plain.child[i])
      return ::testing::AssertionFailure() << "node_child[" << i << "]";
  }
  // Covers the links of the nodes and, behind them, those of the leaves.
  for (int i = 0; i < kNodeCount + kSymbolCount; ++i) {
    if (tree.node_parent[i] != plain.parent[i])
      return ::testing::AssertionFailure() << "node_parent[" << i << "]";
  }
  return ::testing::AssertionSuccess();
}

// The number of steps from leaf to root, which is also the length of the symbol's code in bits.
int depth_of(const Tree& tree, int symbol) {
  int depth = 0;
  for (unsigned node = tree.leaf_of(symbol); node != kRoot; node = tree.node_parent[node]) ++depth;
  return depth;
}

TEST(LzhufModel, ConstantsOfTheCoding) {
  EXPECT_EQ(kSymbolCount, 314);
  EXPECT_EQ(kNodeCount, 627);
  EXPECT_EQ(kRoot, 626);
  EXPECT_EQ(kRingStart, 4036);
  // The symbols above the 256 byte values stand for match lengths, each 253 more than its length:
  // 3 to 60 fill 256 to 313.
  EXPECT_EQ(match_symbol(3), 256);
  EXPECT_EQ(match_symbol(60), 313);
  EXPECT_EQ(match_length(313), 60);
}

TEST(LzhufModel, InitialTreeIsWellFormedWithCodesOfEightAndNineBits) {
  auto tree = std::make_unique<Tree>();
  tree->init();
  EXPECT_TRUE(well_formed(*tree));
  EXPECT_EQ(tree->root_count(), kSymbolCount);
  // 314 equal counts paired in index order: a complete tree of 256 places,
  // 58 of which split once more, so the first 116 leaves get 9 bits.
  int eight = 0;
  int nine = 0;
  for (int s = 0; s < kSymbolCount; ++s) {
    const int depth = depth_of(*tree, s);
    if (depth == 8) ++eight;
    if (depth == 9) {
      ++nine;
      EXPECT_LT(s, 116);
    }
  }
  // Leaves lie at no other depth: 256 - 58 = 198 places stay whole at eight bits, and with the 116
  // at nine that makes 314.
  EXPECT_EQ(eight + nine, kSymbolCount);
  EXPECT_EQ(nine, 116);
}

TEST(LzhufModel, UpdateKeepsTheShapeAndFollowsThePlainSteps) {
  auto tree = std::make_unique<Tree>();
  tree->init();
  PlainTree plain;
  std::mt19937 generator(7);
  // Skewed symbols, so that swaps happen often and far.
  std::geometric_distribution<int> skewed(0.05);
  // The root count only gets to 314 + 20000 = 20314, so no rebuild happens here and the test is
  // about swaps alone.
  for (int step = 0; step < 20000; ++step) {
    const int symbol = std::min(skewed(generator), kSymbolCount - 1);
    tree->update(symbol);
    plain.update(symbol);
    // Comparing whole trees is slow next to an update, so it is done now and then, starting with
    // the very first step.
    if (step % 997 == 0) {
      ASSERT_TRUE(well_formed(*tree)) << "after step " << step;
      ASSERT_TRUE(same_as_plain(*tree, plain)) << "after step " << step;
    }
  }
  EXPECT_TRUE(same_as_plain(*tree, plain));
}

TEST(LzhufModel, RootCountOf0x8000RebuildsBeforeTheNextUpdate) {
  auto tree = std::make_unique<Tree>();
  tree->init();
  PlainTree plain;
  std::mt19937 generator(11);
  int updates = 0;
  while (tree->root_count() < kRebuildCount) {
    // Draws of 0 to 39 give the multiples of 7 up to 273, so only 40 symbols grow while the others
    // keep a count of 1.
    const int symbol = static_cast<int>(generator() % 40) * 7 % kSymbolCount;
    tree->update(symbol);
    plain.update(symbol);
    ++updates;
  }
  // One count per update: the root reaches 0x8000 after this many.
  EXPECT_EQ(updates, kRebuildCount - kSymbolCount);
  EXPECT_EQ(tree->root_count(), kRebuildCount);

  // The leaves' counts halved (rounding up) are the new tree's leaves.
  unsigned halved_sum = 0;
  // Worked out before the next update, because the rebuild in that call replaces these counts.
  for (int n = 0; n < kNodeCount; ++n) {
    if (tree->node_child[n] >= kLeafBase) halved_sum += (tree->node_freq[n] + 1u) / 2u;
  }
  // This call rebuilds first and then counts symbol 5, hence the one above the halved sum.
  tree->update(5);
  plain.update(5);
  EXPECT_EQ(tree->root_count(), halved_sum + 1);
  EXPECT_TRUE(well_formed(*tree));
  EXPECT_TRUE(same_as_plain(*tree, plain));

  // And on through further rebuilds.
  for (int step = 0; step < 70000; ++step) {
    const int symbol = static_cast<int>(generator() % kSymbolCount);
    tree->update(symbol);
    plain.update(symbol);
  }
  EXPECT_TRUE(well_formed(*tree));
  EXPECT_TRUE(same_as_plain(*tree, plain));
}

TEST(LzhufModel, RebuildOfAFreshTreeGivesTheSameTree) {
  auto tree = std::make_unique<Tree>();
  tree->init();
  // Rebuilds a copy, so that the initial tree stays to compare with. A count of 1 halves to 1
  // again, and inserting each sum behind its equals puts every node back where init had it.
  auto rebuilt = std::make_unique<Tree>(*tree);
  rebuilt->rebuild();
  EXPECT_TRUE(
      std::equal(std::begin(tree->node_freq), std::end(tree->node_freq), std::begin(rebuilt->node_freq)));
  EXPECT_TRUE(
      std::equal(std::begin(tree->node_child), std::end(tree->node_child), std::begin(rebuilt->node_child)));
  EXPECT_TRUE(std::equal(std::begin(tree->node_parent), std::end(tree->node_parent),
                         std::begin(rebuilt->node_parent)));
}

}  // namespace
