#pragma once
// Packed members: a 22-byte header, the stored name, and an LZHUF stream.
#include <cstdint>
#include <functional>

// Places exactly n bytes of the current member in dest and returns the value
// of the first byte placed (0-255); a result below 1 means no byte came.
using ByteSource = std::function<int(uint8_t* dest, uint16_t n)>;

// Unpacks one member from the source into the current directory under its
// stored name. 0 when the file was written and closed; 1 when the output
// file cannot be created (or its stored name is refused); otherwise the
// nonzero result of closing the output file.
int unpack_member(const ByteSource& source);
