// The terminal key decoder: the input is a run of steps (bytes arriving at a
// time, time passing, keys taken, the input ending), played into a decoder
// and, byte by byte, into a second one; then the same steps, as what a
// terminal source reports, through a KeyReader. Both decoders must give the
// same keys, never more keys than bytes, and no wait that outlives its
// deadline; the reader must come back from every wait.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::check;
using platform::KeyDecoder;
using platform::Millis;
using platform::PcKey;

bool same(const PcKey& a, const PcKey& b) { return a.ascii == b.ascii && a.scan == b.scan; }

std::vector<PcKey> take_all(KeyDecoder& decoder) {
  std::vector<PcKey> keys;
  while (auto key = decoder.take()) keys.push_back(*key);
  return keys;
}

void check_same_keys(KeyDecoder& whole, KeyDecoder& bytewise, size_t& keys_out) {
  const std::vector<PcKey> a = take_all(whole);
  const std::vector<PcKey> b = take_all(bytewise);
  check(a.size() == b.size(), "bytes fed at once and one by one give different keys");
  for (size_t i = 0; i < a.size(); ++i) check(same(a[i], b[i]), "a key differs between the two feeds");
  keys_out += a.size();
}

// A terminal as the reader sees it: each step of the input is one read.
class ScriptedBytes : public platform::KeyboardInput {
 public:
  struct Step {
    Status status;
    std::string bytes;
    Millis elapse;
  };
  std::deque<Step> steps;

  Status read(std::string& out, std::optional<Millis> timeout) override {
    if (steps.empty()) return Status::kEnded;
    Step step = steps.front();
    steps.pop_front();
    // A wait without a limit never times out.
    if (step.status == Status::kTimeout && !timeout) step.status = Status::kData;
    clock_ += step.elapse;
    out += step.bytes;
    if (step.status == Status::kWoken) ++woken;
    return step.status;
  }
  Millis now() override { return clock_; }
  size_t woken = 0;

 private:
  Millis clock_{0};
};

}  // namespace

// Input: steps of an op byte, a time byte (milliseconds that pass first),
// and for a feed a length byte and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Input input(data, size);
  KeyDecoder whole;
  KeyDecoder bytewise;
  Millis now{0};
  size_t bytes_in = 0;
  size_t keys_out = 0;
  ScriptedBytes terminal;

  while (!input.empty()) {
    const uint8_t op = input.byte();
    now += Millis{input.byte()};
    switch (op % 4) {
      case 0: {
        const std::string bytes = input.take(input.byte() % 24);
        whole.feed(bytes, now);
        for (char c : bytes) bytewise.feed(std::string_view(&c, 1), now);
        bytes_in += bytes.size();
        if (auto deadline = whole.deadline())
          check(*deadline <= now + platform::kEscapeWait, "deadline too late");
        terminal.steps.push_back({platform::KeyboardInput::Status::kData, bytes, Millis{op >> 2}});
        break;
      }
      case 1: {
        const std::optional<Millis> deadline = whole.deadline();
        whole.advance(now);
        bytewise.advance(now);
        if (deadline && now >= *deadline) check(!whole.deadline(), "a wait outlived its deadline");
        terminal.steps.push_back({platform::KeyboardInput::Status::kTimeout, "", Millis{op}});
        break;
      }
      case 2: check_same_keys(whole, bytewise, keys_out); break;
      case 3:
        check(whole.deadline() == bytewise.deadline(), "the two feeds wait differently");
        if (op & 0x80) terminal.steps.push_back({platform::KeyboardInput::Status::kWoken, "", Millis{0}});
        break;
    }
    check(keys_out <= bytes_in, "more keys than bytes");
  }
  whole.finish();
  bytewise.finish();
  check(!whole.deadline() && !bytewise.deadline(), "the end of input leaves a wait");
  check_same_keys(whole, bytewise, keys_out);
  check(keys_out <= bytes_in, "more keys than bytes");

  // The reader: every wait comes back, with a key, or without one only when
  // input has ended or the source was woken.
  platform::KeyReader reader(terminal);
  size_t reads = 0;
  while (!reader.ended()) {
    const size_t woken_before = terminal.woken;
    std::optional<PcKey> key = reader.wait();
    if (!key) check(reader.ended() || terminal.woken > woken_before, "a wait came back empty");
    reader.ready();
    check(++reads <= 4 * size + 8, "the reader keeps waiting");
  }
  return 0;
}
