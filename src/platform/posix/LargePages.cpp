#include "platform/posix/LargePages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace plat {

namespace {
size_t RoundedUp(size_t bytes) { return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1); }
}  // namespace

void* AllocateLargeBlock(size_t bytes) {
  if (bytes < kLargePageBytes) return ::operator new(bytes, std::nothrow);
  if (bytes > static_cast<size_t>(-1) - kLargePageBytes) return nullptr;
  const size_t rounded = RoundedUp(bytes);
  void* p = std::aligned_alloc(kLargePageBytes, rounded);
  if (!p) return nullptr;
  // Only advice: where the kernel keeps large pages off, the block works on
  // small pages all the same.
  (void)madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void FreeLargeBlock(void* block, size_t bytes) {
  if (!block) return;
  if (bytes < kLargePageBytes)
    ::operator delete(block, std::nothrow);
  else
    std::free(block);
}

}  // namespace plat
