// Counts the process's heap: malloc and its kin are replaced by thin
// wrappers around the C library's own allocator that keep the bytes in use
// and their peak. operator new reaches malloc, so it is counted too, and so
// are the C library's own allocations (stream buffers).
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "tests/benchmarks/bench_support.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* ptr);
}

namespace {

std::atomic<size_t> in_use{0};
std::atomic<size_t> peak{0};

void count_in(void* ptr) {
  if (ptr == nullptr) return;
  const size_t now =
      in_use.fetch_add(malloc_usable_size(ptr), std::memory_order_relaxed) + malloc_usable_size(ptr);
  size_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void count_out(void* ptr) {
  if (ptr != nullptr) in_use.fetch_sub(malloc_usable_size(ptr), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  void* ptr = __libc_malloc(size);
  count_in(ptr);
  return ptr;
}

void* calloc(size_t count, size_t size) {
  void* ptr = __libc_calloc(count, size);
  count_in(ptr);
  return ptr;
}

void* realloc(void* old, size_t size) {
  count_out(old);
  void* ptr = __libc_realloc(old, size);
  // A failed realloc keeps the old block.
  count_in(ptr != nullptr || size == 0 ? ptr : old);
  return ptr;
}

void free(void* ptr) {
  count_out(ptr);
  __libc_free(ptr);
}

void* memalign(size_t alignment, size_t size) {
  void* ptr = __libc_memalign(alignment, size);
  count_in(ptr);
  return ptr;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* ptr = memalign(alignment, size);
  if (ptr == nullptr) return ENOMEM;
  *out = ptr;
  return 0;
}

void* valloc(size_t size) { return memalign(4096, size); }
void* pvalloc(size_t size) { return memalign(4096, (size + 4095) & ~size_t{4095}); }

}  // extern "C"

namespace bench {

HeapCounters heap_counters() { return {in_use.load(), peak.load()}; }
void reset_heap_peak() { peak.store(in_use.load()); }

}  // namespace bench
