#pragma once
// Where the list builds get their 29,696-byte record window from. Tests put
// in an allocator that fails; nullptr puts back the default (new[]).
#include <cstddef>
#include <cstdint>

namespace reference {

// Returns memory from new[], or nullptr when there is none.
using ReadWindowAllocator = uint8_t* (*)(size_t bytes);
void set_read_window_allocator(ReadWindowAllocator allocator);

}  // namespace reference
