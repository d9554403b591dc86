// Streams made by the published LZHUF program (fixtures/published_lzhuf,
// one for each input of published_lzhuf_inputs.h) decode with our decoder,
// bare and as members through unpack_member; our packer's streams of the
// same inputs decode to them too. The program itself is not part of the
// repository; what was done with it is in the fixtures' README.md.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/lzhuf_encoder.h"
#include "archive/lzhuf_model.h"
#include "archive/pack.h"
#include "archive/packed_file.h"
#include "installer/unpack.h"
#include "platform/byte_order.h"
#include "tests/archive/archive_test_support.h"
#include "tests/archive/published_lzhuf_inputs.h"
#include "tests/support/memory_source.h"
#include "tests/support/sandbox.h"
#include "tests/support/table.h"

using namespace installer;

namespace {

namespace fs = std::filesystem;
using archive_testing::decode_stream;
using published_lzhuf::Input;

// The program's output file: the unpacked length as 4 bytes little-endian,
// then the bare stream.
struct PublishedFile {
  uint32_t length = 0;
  std::vector<uint8_t> stream;
};

PublishedFile read_published(const std::string& name) {
  const fs::path path = fs::path(PUBLISHED_LZHUF_FIXTURES) / (name + ".lzh");
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  PublishedFile published;
  if (bytes.size() < 4) {
    ADD_FAILURE() << path << " is missing or shorter than its length field";
    return published;
  }
  published.length = platform::load_le32(bytes.data());
  published.stream.assign(bytes.begin() + 4, bytes.end());
  return published;
}

// A member around a bare stream, as the packer would lay it out.
std::vector<uint8_t> member_around(const std::string& name, uint32_t unpacked_size,
                                   const std::vector<uint8_t>& stream) {
  packed_file::Header header;
  header.unpacked_size = unpacked_size;
  header.packed_size = static_cast<uint32_t>(stream.size());
  header.name_length = static_cast<uint16_t>(name.size());
  std::vector<uint8_t> member(packed_file::kHeaderSize);
  packed_file::write_header(header, member.data());
  member.insert(member.end(), name.begin(), name.end());
  member.insert(member.end(), stream.begin(), stream.end());
  return member;
}

TEST(PublishedLzhuf, StreamsDecodeToTheirInputs) {
  for (const Input& input : published_lzhuf::inputs()) {
    SCOPED_TRACE(input.name);
    const PublishedFile published = read_published(input.name);
    ASSERT_EQ(published.length, input.data.size());
    if (input.data.empty()) {
      EXPECT_TRUE(published.stream.empty());  // the program writes only the length
      continue;
    }
    lzhuf::DecodeResult result;
    size_t requested = 0;
    const auto out = decode_stream(published.stream, published.length, &result, &requested);
    EXPECT_TRUE(out == input.data) << "decoded " << out.size() << " bytes that differ from the input";
    // In step with the program's bits to the end: every stream byte read,
    // none beyond, and the last one holding bits that were decoded.
    EXPECT_EQ(requested, published.stream.size());
    EXPECT_EQ(result.stream_left, 0u);
    EXPECT_EQ(result.stream_unused, 0u);
    EXPECT_FALSE(result.used_past_stream);
  }
}

// The inputs are meant to reach the coding's edges; a change to the
// generators that lost one would leave that edge untried.
TEST(PublishedLzhuf, InputsReachTheEdgesTheyAreFor) {
  const auto inputs = published_lzhuf::inputs();
  auto find = [&](const std::string& name) -> const std::vector<uint8_t>& {
    for (const Input& input : inputs)
      if (input.name == name) return input.data;
    ADD_FAILURE() << "no input " << name;
    return inputs.front().data;
  };
  EXPECT_EQ(find("leading_spaces").front(), ' ');
  EXPECT_GT(find("ring_wrap").size(), 2u * lzhuf::kRingSize);
  EXPECT_EQ(find("all_bytes").size(), 3u * 256);
  // More symbols than the root's count limit: any parse of these bytes
  // takes the tree through at least one rebuild.
  EXPECT_GT(lzhuf::greedy_parse(find("mixed")).size(), 0x8000u);
}

class PublishedLzhufMembers : public ::testing::Test {
 protected:
  void SetUp() override { sandbox_.boot(""); }
  fs::path folder() const { return sandbox_.drive('A'); }
  testing_support::Sandbox sandbox_;
};

// All the streams as members one after the other in one source, as a disk
// set delivers them: each member takes exactly its own bytes.
TEST_F(PublishedLzhufMembers, StreamsUnpackAsMembersInARow) {
  const auto inputs = published_lzhuf::inputs();
  std::vector<uint8_t> members;
  std::vector<size_t> member_ends;
  for (const Input& input : inputs) {
    const PublishedFile published = read_published(input.name);
    const auto member = member_around(input.name + ".out", published.length, published.stream);
    members.insert(members.end(), member.begin(), member.end());
    member_ends.push_back(members.size());
  }
  MemorySource source(members);
  const PackedSource pull = [&source](uint8_t* dest, uint16_t n) { return source(dest, n); };
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].name);
    EXPECT_EQ(unpack_member(pull), 0);
    EXPECT_EQ(source.requested(), member_ends[i]);
    const std::string out = testing_support::read_file(folder() / (inputs[i].name + ".out"));
    EXPECT_TRUE(out == std::string(inputs[i].data.begin(), inputs[i].data.end()))
        << "unpacked " << out.size() << " bytes that differ from the input";
  }
}

TEST(PublishedLzhuf, PackerStreamsOfTheSameInputsDecodeToThem) {
  for (const Input& input : published_lzhuf::inputs()) {
    SCOPED_TRACE(input.name);
    const auto stream = lzhuf_encode(input.data);
    if (input.data.empty()) {
      EXPECT_TRUE(stream.empty());
      continue;
    }
    const auto out = decode_stream(stream, static_cast<uint32_t>(input.data.size()));
    EXPECT_TRUE(out == input.data) << "decoded " << out.size() << " bytes that differ from the input";
  }
}

// The packer searches the whole ring for the longest and nearest match;
// the program searches its tree of the last 4036 positions. On these inputs
// the packer's streams are never the longer ones (they are byte for byte
// the same where both parses agree).
TEST(PublishedLzhuf, PackerCompressesTheInputsAtLeastAsWellAsTheProgram) {
  testing_support::for_each_case(published_lzhuf::inputs(), [&](const Input& input) {
    EXPECT_LE(lzhuf_encode(input.data).size(), read_published(input.name).stream.size());
  });
}

}  // namespace
