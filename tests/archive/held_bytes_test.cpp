// The decoder's fast reading: stream bytes taken straight from a source's
// buffer (HeldBytes), and the tree counted up along the path that the walk
// found. Both must come to exactly what plain reading, one request per
// byte, and the parent-by-parent update come to: the same output in the
// same runs, the same requests of the source at the same moments, the same
// trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "archive/lzhuf_decoder.h"
#include "archive/lzhuf_model.h"
#include "archive/pack.h"
#include "tests/archive/archive_test_support.h"
#include "tests/support/buffered_source.h"

namespace {

using namespace archive_testing;

struct Decoding {
  std::vector<uint8_t> output;
  std::vector<std::string> log;  // refills and sink runs, in order
  lzhuf::DecodeResult result;
  size_t handed_out = 0;
  size_t calls = 0;
  size_t refills = 0;
};

struct Case {
  std::string what;
  std::vector<uint8_t> stream;  // what the source holds
  uint32_t packed_size;
  uint32_t unpacked_size;
  bool stop_past_stream = false;
  int sink_runs = -1;  // the sink stops after this many runs; -1 never
};

Decoding decode(const Case& c, size_t chunk, bool lend) {
  Decoding run;
  BufferedSource source(c.stream, chunk);
  size_t sink_bytes = 0;
  source.on_refill = [&](size_t offset) {
    run.log.push_back("refill at " + std::to_string(offset) + " with " + std::to_string(sink_bytes) + " out");
  };
  const PackedSource pull = [&source](uint8_t* dest, uint16_t n) { return source(dest, n); };
  int runs = 0;
  auto decoder = std::make_unique<lzhuf::Decoder>();
  run.result = decoder->decode(
      pull, c.packed_size, c.unpacked_size,
      [&](const uint8_t* bytes, size_t count) {
        run.output.insert(run.output.end(), bytes, bytes + count);
        sink_bytes += count;
        run.log.push_back("sink " + std::to_string(count));
        return c.sink_runs < 0 || ++runs < c.sink_runs;
      },
      c.stop_past_stream, lend ? source.held() : HeldBytes{});
  run.handed_out = source.taken();
  run.calls = source.calls();
  run.refills = source.refills();
  return run;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  auto add = [&](std::string what, std::vector<uint8_t> data, auto&& change) {
    Case c{std::move(what), lzhuf_encode(data), 0, static_cast<uint32_t>(data.size())};
    c.packed_size = static_cast<uint32_t>(c.stream.size());
    change(c);
    all.push_back(std::move(c));
  };
  auto as_is = [](Case&) {};
  add("text", text_like(50000, 1), as_is);
  add("records", records_like(70000, 2), as_is);
  add("noise", random_bytes(30000, 3), as_is);
  add("past several slides of the window", text_like(400000, 4), as_is);
  add("a byte repeated", std::vector<uint8_t>(20000, 'x'), as_is);
  {
    // Kinds of data that change which symbols are common, so that nodes
    // near the root move and the table of the upper levels is made anew
    // in large parts, across rebuilds of the tree.
    std::vector<uint8_t> mixed;
    for (const auto& part : {text_like(60000, 13), random_bytes(40000, 14), std::vector<uint8_t>(15000, 0xE9),
                             records_like(60000, 15), text_like(40000, 16)}) {
      mixed.insert(mixed.end(), part.begin(), part.end());
    }
    add("text, noise, one byte and records in turn", std::move(mixed), as_is);
  }
  add("unpacked size ends it early", text_like(50000, 5), [](Case& c) { c.unpacked_size = 1234; });
  add("bytes after the last code", text_like(30000, 6), [](Case& c) {
    c.stream.insert(c.stream.end(), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99});
    c.packed_size = static_cast<uint32_t>(c.stream.size());
  });
  add("stream cut short", text_like(30000, 7), [](Case& c) {
    c.stream.resize(c.stream.size() / 3);
    c.packed_size = static_cast<uint32_t>(c.stream.size());
  });
  add("stream cut short, stopped past it", text_like(30000, 8), [](Case& c) {
    c.stream.resize(c.stream.size() / 3);
    c.packed_size = static_cast<uint32_t>(c.stream.size());
    c.stop_past_stream = true;
  });
  add("packed size beyond the bytes", records_like(20000, 9), [](Case& c) { c.packed_size += 5000; });
  add("sink stops", text_like(60000, 10), [](Case& c) { c.sink_runs = 3; });
  add("no stream at all", text_like(2000, 14), [](Case& c) {
    c.stream.clear();
    c.packed_size = 0;
  });
  add("garbage", random_bytes(5000, 11), [](Case& c) {
    c.stream = random_bytes(5000, 12);
    c.packed_size = 5000;
    c.unpacked_size = 150000;
  });
  return all;
}

TEST(HeldBytes, DecodingFromTheSourceBufferIsPlainReadingExactly) {
  for (const Case& c : cases()) {
    for (size_t chunk :
         {size_t{1}, size_t{3}, size_t{7}, size_t{8}, size_t{9}, size_t{61}, size_t{512}, size_t{4096}}) {
      SCOPED_TRACE(c.what + ", buffer of " + std::to_string(chunk));
      const Decoding plain = decode(c, chunk, false);
      const Decoding lent = decode(c, chunk, true);
      ASSERT_EQ(lent.output, plain.output);
      EXPECT_EQ(lent.log, plain.log);
      EXPECT_EQ(lent.handed_out, plain.handed_out);
      EXPECT_EQ(lent.result.output_count, plain.result.output_count);
      EXPECT_EQ(lent.result.stream_left, plain.result.stream_left);
      EXPECT_EQ(lent.result.stream_unused, plain.result.stream_unused);
      EXPECT_EQ(lent.result.used_past_stream, plain.result.used_past_stream);
      EXPECT_EQ(lent.result.stopped, plain.result.stopped);
      // Plain reading asks once per stream byte; with the loan the source
      // is called only when its buffer is empty.
      EXPECT_EQ(plain.calls, plain.handed_out);
      EXPECT_EQ(lent.calls, lent.refills);
    }
  }
}

TEST(HeldBytes, OutputIsTheDataWhateverTheBuffer) {
  for (const Case& c : cases()) {
    if (c.what != "text" && c.what != "records" && c.what != "noise" &&
        c.what != "past several slides of the window" && c.what != "a byte repeated" &&
        c.what != "bytes after the last code") {
      continue;
    }
    SCOPED_TRACE(c.what);
    const Decoding lent = decode(c, 4096, true);
    EXPECT_EQ(lent.output.size(), c.unpacked_size);
    EXPECT_EQ(lent.result.output_count, c.unpacked_size);
  }
  // And against the data itself, through the plain helper.
  const auto data = text_like(200000, 13);
  Case c{"text", lzhuf_encode(data), 0, static_cast<uint32_t>(data.size())};
  c.packed_size = static_cast<uint32_t>(c.stream.size());
  EXPECT_TRUE(decode(c, 4096, true).output == data);
}

// The path that a walk from the root to the symbol's leaf passes.
int path_to(const lzhuf::Tree& tree, int symbol, uint16_t* path) {
  uint16_t up[lzhuf::Tree::kMaxDepth + 1];
  int depth = 0;
  for (unsigned node = tree.leaf_of(symbol); node != lzhuf::kRoot; node = tree.node_parent[node]) {
    up[depth++] = static_cast<uint16_t>(node);
  }
  path[0] = lzhuf::kRoot;
  for (int i = 0; i < depth; ++i) path[i + 1] = up[depth - 1 - i];
  return depth;
}

bool same_tree(const lzhuf::Tree& a, const lzhuf::Tree& b) {
  return std::equal(a.node_freq, a.node_freq + lzhuf::kNodeCount + 1, b.node_freq) &&
         std::equal(a.node_child, a.node_child + lzhuf::kNodeCount, b.node_child) &&
         std::equal(a.node_parent, a.node_parent + lzhuf::kNodeCount + lzhuf::kSymbolCount, b.node_parent);
}

TEST(HeldBytes, UpdateAlongThePathIsTheUpdate) {
  struct Source {
    const char* what;
    std::function<int(std::mt19937&)> next;
  };
  std::geometric_distribution<int> skewed(0.05);
  const Source sources[] = {
      {"skewed", [&](std::mt19937& g) { return std::min(skewed(g), lzhuf::kSymbolCount - 1); }},
      {"uniform", [](std::mt19937& g) { return static_cast<int>(g() % lzhuf::kSymbolCount); }},
      {"literals", [](std::mt19937& g) { return static_cast<int>(g() % 256); }},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.what);
    auto along = std::make_unique<lzhuf::Tree>();
    auto plain = std::make_unique<lzhuf::Tree>();
    along->init();
    plain->init();
    std::mt19937 generator(21);
    int deepest = 0;
    // On past several rebuilds.
    for (int step = 0; step < 150000; ++step) {
      const int symbol = source.next(generator);
      uint16_t path[lzhuf::Tree::kMaxDepth + 1];
      const int depth = path_to(*along, symbol, path);
      deepest = std::max(deepest, depth);
      along->update(symbol, path, depth);
      plain->update(symbol);
      if (step % 101 == 0) {
        ASSERT_TRUE(same_tree(*along, *plain)) << "step " << step;
      }
    }
    EXPECT_TRUE(same_tree(*along, *plain));
    EXPECT_LE(deepest, lzhuf::Tree::kMaxDepth);
  }
}

// Symbols counted in Fibonacci proportions make the longest codes that
// counts of this size allow; they stay within the bound the fast reading
// relies on.
TEST(HeldBytes, LeavesNeverLieDeeperThanTheBound) {
  auto tree = std::make_unique<lzhuf::Tree>();
  tree->init();
  std::vector<int> weights = {1, 1};
  while (weights.size() < 30) weights.push_back(weights[weights.size() - 1] + weights[weights.size() - 2]);
  int deepest = 0;
  for (int round = 0; round < 3; ++round) {
    for (size_t s = 0; s < weights.size(); ++s) {
      for (int k = 0; k < weights[s] && k < 20000; ++k) tree->update(static_cast<int>(s));
      for (int symbol = 0; symbol < lzhuf::kSymbolCount; ++symbol) {
        int depth = 0;
        for (unsigned node = tree->leaf_of(symbol); node != lzhuf::kRoot; node = tree->node_parent[node])
          ++depth;
        deepest = std::max(deepest, depth);
      }
    }
  }
  EXPECT_LE(deepest, lzhuf::Tree::kMaxDepth);
  EXPECT_GT(deepest, 12) << "the weights did not make a deep tree";
}

}  // namespace
