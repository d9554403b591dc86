#pragma once
// A PackedSource over bytes in memory, for tests, fuzzers and benchmarks: it hands out
// the bytes in order, places zeros once they are used up, and counts every
// byte asked for so that a caller can see how far the decoder read.
#include <cstdint>
#include <cstring>
#include <span>

class MemorySource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  int operator()(uint8_t* dest, uint16_t n) {
    requested_ += n;
    if (n == 0) return 0;
    const size_t left = bytes_.size() - next_;
    const size_t given = n < left ? n : left;
    if (given > 0) std::memcpy(dest, bytes_.data() + next_, given);
    if (given < n) std::memset(dest + given, 0, n - given);
    next_ += given;
    return given > 0 ? dest[0] : -1;
  }

  size_t requested() const { return requested_; }  // bytes asked for, also past the end
  size_t position() const { return next_; }        // bytes handed out
  bool ran_out() const { return requested_ > bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t next_ = 0;
  size_t requested_ = 0;
};
