#pragma once
// Packed members: a 22-byte header, the stored name, and an LZHUF stream.
#include "archive/packed_source.h"

// Unpacks one member from the source into the current directory under its
// stored name. 0 when the file was written and closed; 1 when the output
// file cannot be created (or its stored name is refused); otherwise the
// nonzero result of closing the output file.
int unpack_member(const PackedSource& source);
// The same, taking the stream bytes that the source holds ready from held.
int unpack_member(const PackedSource& source, HeldBytes held);
