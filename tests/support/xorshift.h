#pragma once
// xorshift32, written out so that generated test data depends on no
// library's generators or distributions and is the same everywhere.
#include <cstdint>

namespace testing_support {

class Xorshift32 {
 public:
  explicit Xorshift32(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t below(uint32_t n) { return next() % n; }

 private:
  uint32_t state_;
};

}  // namespace testing_support
