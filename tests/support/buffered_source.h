#pragma once
// A PackedSource over bytes in memory that works as the disk set reader does:
// it hands bytes out of a buffer of `chunk` bytes (at most 65535), refills the
// buffer whenever a request finds it empty (with zeros once the bytes are
// used up), and lends what the buffer holds to the decoder through held().
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "archive/packed_source.h"

class BufferedSource {
 public:
  explicit BufferedSource(std::span<const uint8_t> bytes, size_t chunk = 4096)
      : bytes_(bytes), buffer_(std::clamp<size_t>(chunk, 1, 65535)) {}

  int operator()(uint8_t* dest, uint16_t n) {
    ++calls_;
    for (uint16_t k = 0; k < n; ++k) {
      if (left_ == 0) refill();
      dest[k] = *next_++;
      --left_;
    }
    return n == 0 ? 0 : dest[0];
  }

  HeldBytes held() { return HeldBytes{&next_, &left_}; }
  // Bytes taken so far, by requests and from the loan.
  size_t taken() const { return refilled_ - left_; }
  size_t calls() const { return calls_; }
  size_t refills() const { return refills_; }

  // Called before each refill with the offset it starts from.
  std::function<void(size_t offset)> on_refill;

 private:
  void refill() {
    if (on_refill) on_refill(refilled_);
    const size_t from = std::min(refilled_, bytes_.size());
    const size_t count = std::min(buffer_.size(), bytes_.size() - from);
    std::memset(buffer_.data(), 0, buffer_.size());
    if (count > 0) std::memcpy(buffer_.data(), bytes_.data() + from, count);
    refilled_ += buffer_.size();
    next_ = buffer_.data();
    left_ = static_cast<uint16_t>(buffer_.size());
    ++refills_;
  }

  std::span<const uint8_t> bytes_;
  std::vector<uint8_t> buffer_;
  const uint8_t* next_ = nullptr;
  uint16_t left_ = 0;
  size_t refilled_ = 0;  // offset of the next refill
  size_t calls_ = 0;
  size_t refills_ = 0;
};
