#include "platform/posix/LargePages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LW_POISON_KEPT_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LW_POISON_KEPT_BLOCKS 1
#endif
#endif
#ifdef LW_POISON_KEPT_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

#include "platform/posix/BlockSource.h"
#include "platform/posix/KeptBlocks.h"
#include "platform/posix/ProcessMemory.h"

namespace plat {

namespace {

// MADV_POPULATE_WRITE (Linux 5.14), named here for older headers.
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

// The whole small pages [first, end) that hold [block, block + bytes).
struct PageSpan {
  uintptr_t first, end;
};
PageSpan PagesHolding(const void* block, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t at = reinterpret_cast<uintptr_t>(block);
  return {at & ~(page - 1), (at + bytes + page - 1) & ~(page - 1)};
}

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

// The source installed by SetBlockSource, or null. Small blocks always
// come from the heap.
std::atomic<BlockSource*> g_source{nullptr};

BlockSource* Source() { return g_source.load(std::memory_order_acquire); }

// Whether the installed source took `block` back.
bool BackToSource(void* block, size_t bytes) {
  BlockSource* source = Source();
  return source != nullptr && bytes >= kOwnMappingHeapBytes && source->GiveBack(block, bytes);
}

// The kept blocks (KeptBlocks.h).
class KeptBlocks {
 public:
  static bool Keepable(size_t bytes) { return bytes >= kOwnMappingHeapBytes && bytes < kLargePageBytes; }

  // A kept block of exactly `bytes`, its bytes as they were left, the newest
  // such; null when none is kept.
  void* Take(size_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = blocks_.size(); i-- > 0;) {
      if (blocks_[i].bytes != bytes) continue;
      void* p = blocks_[i].block;
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
      held_ -= bytes;
#ifdef LW_POISON_KEPT_BLOCKS
      ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
      return p;
    }
    return nullptr;
  }

  // Keeps a freed block; false when it is not kept (the caller frees it).
  bool Keep(void* block, size_t bytes) {
    if (!Keepable(bytes) || !MostlyBacked(block, bytes)) return false;
    std::vector<Block> dropped;
    {
      std::lock_guard<std::mutex> g(lock_);
      TakeOldest([&](const Block&) { return held_ + bytes > kKeptBytesCap; }, &dropped);
#ifdef LW_POISON_KEPT_BLOCKS
      ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
      blocks_.push_back({block, bytes, frames_});
      held_ += bytes;
    }
    FreeAll(dropped);
    return true;
  }

  size_t Held() {
    std::lock_guard<std::mutex> g(lock_);
    return held_;
  }

  // Frees every kept block.
  void Drop() { DropWhere([](const Block&) { return true; }); }

  // Frees the blocks kept before this frame.
  void DropEarlierFrames() {
    DropWhere([this](const Block& b) { return b.keptAt < frames_; });
  }

  // Counts a frame; frees the blocks kept kKeptFrames frames untaken.
  void Age() {
    DropWhere([this](const Block& b) { return frames_ - b.keptAt >= kKeptFrames; }, true);
  }

 private:
  struct Block {
    void* block;
    size_t bytes;
    u64 keptAt;  // the frame it was kept in
  };

  // Moves the oldest blocks into `out` while `drop` holds for the oldest
  // left (lock held).
  template <class Pick>
  void TakeOldest(Pick drop, std::vector<Block>* out) {
    size_t n = 0;
    for (; n < blocks_.size() && drop(blocks_[n]); ++n) {
      held_ -= blocks_[n].bytes;
      out->push_back(blocks_[n]);
    }
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(n));
  }

  // Frees the oldest blocks while `drop` holds, counting a frame first when
  // asked. Blocks are kept in the order of their frames, so the blocks any
  // of these tests picks are a run from the oldest.
  template <class Pick>
  void DropWhere(Pick drop, bool nextFrame = false) {
    std::vector<Block> dropped;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (nextFrame) ++frames_;
      TakeOldest(drop, &dropped);
    }
    FreeAll(dropped);
  }

  static void FreeAll(const std::vector<Block>& blocks) {
    for (const Block& b : blocks) {
#ifdef LW_POISON_KEPT_BLOCKS
      ASAN_UNPOISON_MEMORY_REGION(b.block, b.bytes);
#endif
      if (!BackToSource(b.block, b.bytes)) std::free(b.block);
    }
  }

  // Whether the kernel backs at least seven eighths of the block's pages.
  static bool MostlyBacked(void* block, size_t bytes) {
    const auto [first, end] = PagesHolding(block, bytes);
    unsigned char in[kLargePageBytes / 4096 + 2];
    const size_t pages = (end - first) / static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (pages > sizeof in || mincore(reinterpret_cast<void*>(first), end - first, in) != 0) return false;
    size_t backed = 0;
    for (size_t i = 0; i < pages; ++i) backed += in[i] & 1;
    return backed * 8 >= pages * 7;
  }

  std::mutex lock_;
  std::vector<Block> blocks_;  // the oldest first
  size_t held_ = 0;
  u64 frames_ = 0;  // counted by Age
};

// Never destroyed: pixel blocks are freed into it until the program's last
// static object is gone.
KeptBlocks& Kept() {
  static KeptBlocks* kept = new KeptBlocks;
  return *kept;
}

// Whether `bytes` more resident would pass the process's highest resident
// size so far; true when either is unknown.
bool WouldPassPeak(size_t bytes) {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss <= 0) return true;
  const u64 now = ProcessResidentBytes();
  return now == 0 || now + bytes > static_cast<u64>(usage.ru_maxrss) * 1024;
}

void* Allocate(size_t bytes, bool zeroed) {
  if (KeptBlocks::Keepable(bytes)) {
    if (void* p = Kept().Take(bytes)) {
      // Clearing backed memory costs a fraction of backing fresh pages.
      if (zeroed) std::memset(p, 0, bytes);
      return p;
    }
  }
  if (bytes < kLargePageBytes) {
    if (BlockSource* source = Source(); source != nullptr && bytes >= kOwnMappingHeapBytes) return source->Take(bytes);
    return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  }
  if (bytes > static_cast<size_t>(-1) - 2 * kLargePageBytes) return nullptr;
  // A fresh large block (a picture) that may take the process past its
  // highest resident size so far: what earlier frames gave up and no one took
  // goes back first, so that kept blocks never make the peak (a screen's
  // tiles are taken again in the frame the last ones go, which stay).
  if (Kept().Held() > 0 && WouldPassPeak(bytes)) Kept().DropEarlierFrames();
  if (BlockSource* source = Source()) return source->Take(bytes);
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

void* TakeKeptBlock(size_t bytes) { return KeptBlocks::Keepable(bytes) ? Kept().Take(bytes) : nullptr; }

size_t KeptBlockBytes() { return Kept().Held(); }

void DropKeptBlocks() { Kept().Drop(); }

void AgeKeptBlocks() { Kept().Age(); }

void BackKeptBlocks(size_t bytes, size_t count) {
  if (!KeptBlocks::Keepable(bytes)) return;
  count = std::min(count, kKeptBytesCap / bytes);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (size_t i = 0; i < count; ++i) {
    BlockSource* source = Source();
    auto* block = static_cast<volatile u8*>(source != nullptr ? source->Take(bytes) : std::malloc(bytes));
    if (!block) return;
    // A write to each page backs it; the block's bytes are the caller's to
    // fill (a zeroed block is cleared when it is taken).
    for (size_t at = 0; at < bytes; at += page) block[at] = 0;
    if (!Kept().Keep(const_cast<u8*>(block), bytes)) std::free(const_cast<u8*>(block));
  }
}

void BackBlockNow(const void* block, size_t bytes) {
  if (!block || bytes == 0) return;
  const auto [first, end] = PagesHolding(block, bytes);
  (void)madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite);
}

void FreeLargeBlock(void* block, size_t bytes) {
  if (!block) return;
  if (Kept().Keep(block, bytes)) return;
  if (BackToSource(block, bytes)) return;
  if (bytes >= kLargePageBytes && kOwnMappings)
    munmap(block, RoundedUp(bytes));
  else
    std::free(block);
}

void SetBlockSource(BlockSource* source) { g_source.store(source, std::memory_order_release); }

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
  // What the heap holds free now goes back too: its top, so that large
  // blocks do not start out in room left by what ran before, and the pages of
  // its free chunks. Those chunks stay where they are and can still hold a
  // large block, which is why this runs before anything else.
  (void)malloc_trim(0);
}

}  // namespace plat
