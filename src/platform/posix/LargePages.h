#pragma once
// Memory for large pixel buffers, backed by 2 MiB pages where the kernel
// allows it. A frame touches several full-screen buffers (back buffer,
// captured screens, pictures); on 4 KiB pages each pass over them walks
// about a thousand page-table entries per buffer, and those walks, not the
// arithmetic, bounded the full-screen draws. Blocks below the threshold
// come from the ordinary heap.
#include <cstddef>
#include <new>

#include "platform/base/Types.h"

namespace plat {

// Blocks of at least this many bytes are aligned to it and asked for large
// pages.
constexpr size_t kLargePageBytes = size_t{2} << 20;

// A block of `bytes` bytes (uninitialised), or null when memory runs out.
// Free it with FreeLargeBlock and the same size.
void* AllocateLargeBlock(size_t bytes);
// The same, every byte zero. A large block comes zeroed from the kernel, page
// by page as it is first touched, so the pages nothing touches stay unbacked.
void* AllocateZeroedBlock(size_t bytes);
void FreeLargeBlock(void* block, size_t bytes);
// Backs the large page that the first `used` bytes of a block end inside
// with small pages, for a block whose writes are known to stop there: a
// picture filling only the top of a larger texture then costs the pages its
// rows take, not a whole large page past them. Only advice, and only for the
// pages not touched yet; the block stays zero wherever nothing writes.
void KeepSmallPagesWhereUseEnds(void* block, size_t bytes, size_t used);

// Has the kernel back the pages of [block, block + bytes) that are not
// backed yet, all in one call, as writes would but without changing a byte:
// for a thread that knows another will soon write there first. Backing a
// large page clears 2 MiB, which the writer's frame would otherwise pay
// (measured on a virtual machine: 6 MiB of large pages written in 2.4-6.3 ms
// when the write backs them, 0.2-0.3 ms once backed so). Only advice: a
// kernel without it leaves the pages to their first writer. Any thread,
// even while another uses the block; a range no longer mapped is left
// alone.
void BackBlockNow(const void* block, size_t bytes);

// Heap blocks of at least this many bytes are mappings of their own.
constexpr size_t kOwnMappingHeapBytes = size_t{128} << 10;
// Keeps the C library's heap from holding on to large freed blocks. By
// default, freeing a block that had a mapping of its own raises the size from
// which blocks get one, up to 32 MiB: after the first decoded picture or
// sound buffer is freed, the next ones come from the heap and stay resident
// once freed, several MiB per thread that loads. Fixing the size keeps every
// block of kOwnMappingHeapBytes and more a mapping that goes back to the
// kernel when it is freed; what the heap holds free goes back at once.
// Called once at the program's start.
void KeepLargeHeapBlocksApart();

// The allocator for containers of pixels; throws std::bad_alloc as
// operator new does.
template <typename T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = AllocateLargeBlock(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { FreeLargeBlock(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

}  // namespace plat
