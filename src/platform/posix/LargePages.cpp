#include "platform/posix/LargePages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

size_t RoundedUp(size_t bytes) { return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1); }

// Under the address sanitizer large blocks come from its heap, which guards
// their ends; elsewhere they are mappings of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnMappings = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kOwnMappings = false;
#else
constexpr bool kOwnMappings = true;
#endif
#else
constexpr bool kOwnMappings = true;
#endif

// A fresh anonymous mapping of `rounded` bytes starting on a large-page
// boundary. The kernel hands it out zeroed and backs a page only once it is
// touched, so the parts of a buffer nothing draws into cost no memory.
void* MapAligned(size_t rounded) {
  const size_t span = rounded + kLargePageBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kLargePageBytes - 1) & ~std::uintptr_t{kLargePageBytes - 1};
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + span;
  if (end > aligned + rounded) munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
  void* p = reinterpret_cast<void*>(aligned);
  // Only advice: where the kernel keeps large pages off, the block works on
  // small pages all the same.
  (void)madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void* Allocate(size_t bytes, bool zeroed) {
  if (bytes < kLargePageBytes) return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  if (bytes > static_cast<size_t>(-1) - 2 * kLargePageBytes) return nullptr;
  const size_t rounded = RoundedUp(bytes);
  if (kOwnMappings) return MapAligned(rounded);
  void* p = std::aligned_alloc(kLargePageBytes, rounded);
  if (!p) return nullptr;
  (void)madvise(p, rounded, MADV_HUGEPAGE);
  if (zeroed) std::memset(p, 0, bytes);
  return p;
}

}  // namespace

void* AllocateLargeBlock(size_t bytes) { return Allocate(bytes, false); }

void* AllocateZeroedBlock(size_t bytes) { return Allocate(bytes, true); }

void FreeLargeBlock(void* block, size_t bytes) {
  if (!block) return;
  if (bytes >= kLargePageBytes && kOwnMappings)
    munmap(block, RoundedUp(bytes));
  else
    std::free(block);
}

void KeepSmallPagesWhereUseEnds(void* block, size_t bytes, size_t used) {
  // Heap blocks (under the sanitizers) were cleared when they were made.
  if (!kOwnMappings || !block || bytes < kLargePageBytes || used >= bytes) return;
  const size_t start = used & ~(kLargePageBytes - 1);
  if (start == used) return;  // the use ends on a boundary: nothing past it is touched
  const size_t length = std::min(kLargePageBytes, RoundedUp(bytes) - start);
  (void)madvise(static_cast<char*>(block) + start, length, MADV_NOHUGEPAGE);
}

void KeepLargeHeapBlocksApart() {
  // The sanitizers' allocators keep their own sizes and ignore this.
  (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingHeapBytes));
  // What the heap holds free now goes back too, so that large blocks do not
  // start out in room left by what ran before.
  (void)malloc_trim(0);
}

}  // namespace plat
