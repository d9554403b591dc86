#pragma once
// Packed members: a 22-byte header, the stored name, and an LZHUF stream.
#include <functional>

#include "archive/packed_source.h"

namespace installer {

// Unpacks one member from the source into the current directory under its
// stored name. 0 when the file was written and closed; 1 when the output
// file cannot be created (or its stored name is refused), or when the
// stream runs out before the file is whole (no file is left then);
// otherwise the nonzero result of closing the output file.
int unpack_member(const PackedSource& source);
// The same, taking the stream bytes that the source holds ready from held,
// and calling after_output after every run of at most 4096 output bytes.
int unpack_member(const PackedSource& source, HeldBytes held, const std::function<void()>& after_output = {});

}  // namespace installer
