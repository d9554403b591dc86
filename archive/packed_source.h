#pragma once
// Where the decoder gets a packed member's bytes from: the installer's disk
// set reader, the tools' disk set images, or bytes in memory.
#include <cstdint>
#include <functional>

// Places exactly n bytes of the current member in dest and returns the value
// of the first byte placed (0-255, so 0 for a zero byte); a negative result
// means that no byte came, and the decoder takes a zero byte then.
using PackedSource = std::function<int(uint8_t* dest, uint16_t n)>;

// The bytes a source has ready in its buffer, lent to the decoder so that it
// can take them without a call each: *next is the next byte the source would
// place and *left counts the bytes ready from there. Taking a byte here
// (advancing *next, counting down *left) is all that a request for it would
// have done. Every byte beyond them is still requested from the source, one
// byte a request, at the moment the decoder needs it, so whatever the source
// does when its buffer runs dry happens as it would without the loan. Bytes
// taken but never needed are given back before the decoder returns.
struct HeldBytes {
  const uint8_t** next = nullptr;
  uint16_t* left = nullptr;
  explicit operator bool() const { return next != nullptr && left != nullptr; }
};
