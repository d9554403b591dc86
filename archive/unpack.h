#pragma once
// Packed members: a 22-byte header, the stored name, and an LZHUF stream.
#include <cstdint>
#include <functional>

// Places exactly n bytes of the current member in dest and returns the value
// of the first byte placed (0-255); a result below 1 means no byte came.
using ByteSource = std::function<int(uint8_t* dest, uint16_t n)>;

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

// Unpacks one member from the source into the current directory under its
// stored name. 0 when the file was written and closed; 1 when the output
// file cannot be created (or its stored name is refused), or when the
// stream runs out before the file is whole (no file is left then);
// otherwise the nonzero result of closing the output file.
int unpack_member(const ByteSource& source);
// The same, taking the stream bytes that the source holds ready from held,
// and calling after_output after every run of at most 4096 output bytes.
int unpack_member(const ByteSource& source, HeldBytes held,
                  const std::function<void()>& after_output = {});
