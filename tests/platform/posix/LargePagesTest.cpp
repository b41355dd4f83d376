#include "platform/posix/LargePages.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "lwfixture/lib/FreshProcess.h"
#include "lwfixture/lib/SanitizerHeap.h"
#include "lwfixture/lib/UnbackedBlocks.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/posix/BlockSource.h"
#include "platform/posix/KeptBlocks.h"
#include "platform/posix/ProcessMemory.h"

namespace {

// Sizes either side of the threshold: every byte is usable (the sanitizers
// see an overrun), and large blocks start on a large-page boundary.
TEST(LargePages, BlocksEitherSideOfTheThreshold) {
  for (const size_t bytes : {size_t{1}, size_t{4096}, plat::kLargePageBytes - 1, plat::kLargePageBytes,
                             plat::kLargePageBytes + 1, size_t{5120} * 720, size_t{8192} * 2048}) {
    SCOPED_TRACE(bytes);
    void* p = plat::AllocateLargeBlock(bytes);
    ASSERT_NE(p, nullptr);
    if (bytes >= plat::kLargePageBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % plat::kLargePageBytes, 0u);
    }
    std::memset(p, 0xA5, bytes);
    EXPECT_EQ(static_cast<unsigned char*>(p)[bytes - 1], 0xA5);
    plat::FreeLargeBlock(p, bytes);
  }
  plat::FreeLargeBlock(nullptr, plat::kLargePageBytes);  // no effect
}

TEST(LargePages, SizesNoBlockCanHoldAreRefused) {
  EXPECT_EQ(plat::AllocateLargeBlock(static_cast<size_t>(-1)), nullptr);
  EXPECT_EQ(plat::AllocateLargeBlock(static_cast<size_t>(-1) - plat::kLargePageBytes / 2), nullptr);
  plat::LargePageAllocator<std::uint32_t> alloc;
  EXPECT_THROW((void)alloc.allocate(static_cast<size_t>(-1) / 2), std::bad_alloc);
}

// Pixel buffers grow, shrink and regrow across the threshold and come back
// zeroed each time.
TEST(LargePages, PixelBuffersReallocatedAcrossTheThreshold) {
  namespace g = plat::gfx;
  g::PixelBuffer buffer;
  for (const auto& [w, h] : {std::pair{1280u, 720u}, std::pair{16u, 16u}, std::pair{2048u, 2048u}}) {
    ASSERT_TRUE(buffer.Allocate(w, h, g::fmt::A8R8G8B8));
    EXPECT_EQ(buffer.Read(w - 1, h - 1), 0u);
    buffer.Write(w - 1, h - 1, 0xFF102030u);
    EXPECT_EQ(buffer.Read(w - 1, h - 1), 0xFF102030u);
  }
  buffer.Free();
  EXPECT_EQ(buffer.Bytes(), 0u);
}

// A freed block of a middle size that was backed whole is kept and is the
// next block of that size: zeroed when asked so, as it was left for a taker
// that overwrites it. A block of another size, or one mostly untouched, is
// not taken from there; the kept blocks never hold more than their cap, the
// newest kept.
TEST(LargePages, FreedMiddleBlocksAreKeptForTheNextOfTheirSize) {
  constexpr size_t kTile = size_t{256} * 256 * 4;
  plat::DropKeptBlocks();
  ASSERT_EQ(plat::KeptBlockBytes(), 0u);

  auto* written = static_cast<unsigned char*>(plat::AllocateZeroedBlock(kTile));
  ASSERT_NE(written, nullptr);
  std::memset(written, 0x5A, kTile);
  plat::FreeLargeBlock(written, kTile);
  EXPECT_EQ(plat::KeptBlockBytes(), kTile);
  EXPECT_EQ(plat::TakeKeptBlock(kTile + 4096), nullptr);
  auto* zeroed = static_cast<unsigned char*>(plat::AllocateZeroedBlock(kTile));
  ASSERT_EQ(zeroed, written);
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);
  for (size_t i = 0; i < kTile; i += 4093) ASSERT_EQ(zeroed[i], 0) << i;
  EXPECT_EQ(zeroed[kTile - 1], 0);
  std::memset(zeroed, 0x33, kTile);
  plat::FreeLargeBlock(zeroed, kTile);
  auto* asLeft = static_cast<unsigned char*>(plat::TakeKeptBlock(kTile));
  ASSERT_EQ(asLeft, zeroed);
  EXPECT_EQ(asLeft[kTile / 2], 0x33);
  plat::FreeLargeBlock(asLeft, kTile);
  plat::DropKeptBlocks();

  // Touched in one page only: not kept. A process that has run a while may
  // have the block from a free chunk of its heap, which its earlier use
  // backed (and clearing it writes it whole): its whole pages go back first,
  // so that only the one written is backed, as in a fresh mapping.
  auto* untouched = static_cast<unsigned char*>(plat::AllocateZeroedBlock(size_t{1} << 20));
  ASSERT_NE(untouched, nullptr);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(untouched) + page - 1) & ~std::uintptr_t{page - 1};
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(untouched) + (size_t{1} << 20)) & ~std::uintptr_t{page - 1};
  ASSERT_EQ(madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED), 0);
  untouched[0] = 1;
  plat::FreeLargeBlock(untouched, size_t{1} << 20);
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);

  // More than the cap: the newest stay.
  std::vector<unsigned char*> blocks;
  const size_t count = plat::kKeptBytesCap / kTile + 3;
  for (size_t i = 0; i < count; ++i) {
    blocks.push_back(static_cast<unsigned char*>(plat::AllocateLargeBlock(kTile)));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), static_cast<int>(i), kTile);
  }
  for (unsigned char* b : blocks) plat::FreeLargeBlock(b, kTile);
  EXPECT_EQ(plat::KeptBlockBytes(), plat::kKeptBytesCap / kTile * kTile);
  auto* newest = static_cast<unsigned char*>(plat::TakeKeptBlock(kTile));
  EXPECT_EQ(newest, blocks.back());
  plat::FreeLargeBlock(newest, kTile);
  plat::DropKeptBlocks();
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);
}

// An installed block source makes every fresh block of the middle and large
// sizes, backed ahead ones included, and takes each back when it is freed or
// its keeping ends; the kept blocks stand in front of it, small blocks and
// the blocks made before it go on as before. Checked in a fresh process of
// this binary: no other thread there frees a block while the source is in.
TEST(LargePages, AnInstalledSourceMakesTheFreshMiddleAndLargeBlocks) {
  if (!lwfix::RunningAlone("LW_TEST_FRESH_HEAP")) return;
  constexpr size_t kTile = size_t{256} * 256 * 4, kPicture = size_t{6} << 20;
  plat::DropKeptBlocks();
  void* before = plat::AllocateZeroedBlock(kTile);
  ASSERT_NE(before, nullptr);
  lwfix::UnbackedBlocks source;
  plat::SetBlockSource(&source);
  void* small = plat::AllocateZeroedBlock(plat::kOwnMappingHeapBytes - 16);
  EXPECT_EQ(source.Taken(), 0u);
  auto* tile = static_cast<unsigned char*>(plat::AllocateZeroedBlock(kTile));
  void* picture = plat::AllocateLargeBlock(kPicture);
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(source.Taken(), 2u);
  EXPECT_FALSE(plat::TouchedPages(tile, kTile).Any(tile, kTile)) << "nothing of a fresh block is backed";
  std::memset(tile, 0x5A, kTile);
  plat::FreeLargeBlock(tile, kTile);
  EXPECT_EQ(plat::KeptBlockBytes(), kTile) << "backed whole: kept";
  EXPECT_EQ(plat::AllocateZeroedBlock(kTile), tile);
  EXPECT_EQ(tile[kTile / 2], 0);
  EXPECT_EQ(source.Out(), 2u);
  plat::FreeLargeBlock(picture, kPicture);
  plat::FreeLargeBlock(before, kTile);  // the heap's: back to the heap, kept or not
  plat::DropKeptBlocks();
  plat::BackKeptBlocks(kTile, 2);
  EXPECT_EQ(source.Taken(), 4u);
  EXPECT_EQ(plat::KeptBlockBytes(), 2 * kTile);
  plat::FreeLargeBlock(tile, kTile);
  plat::DropKeptBlocks();
  EXPECT_EQ(source.Out(), 0u);
  plat::FreeLargeBlock(small, plat::kOwnMappingHeapBytes - 16);
  plat::SetBlockSource(nullptr);
}

// Blocks backed ahead on another thread are kept for the thread that makes
// the buffers: each is the next block of its size, and no more than the cap
// is made; sizes that are not kept are not made at all.
TEST(LargePages, BlocksBackedAheadOnAnotherThreadAreKeptForTheirTaker) {
  constexpr size_t kTile = size_t{256} * 256 * 4;
  plat::DropKeptBlocks();
  std::thread ahead([] { plat::BackKeptBlocks(kTile, 3); });
  ahead.join();
  EXPECT_EQ(plat::KeptBlockBytes(), 3 * kTile);
  std::vector<unsigned char*> taken;
  for (int i = 0; i < 3; ++i) {
    taken.push_back(static_cast<unsigned char*>(plat::AllocateZeroedBlock(kTile)));
    ASSERT_NE(taken.back(), nullptr);
    for (size_t at = 0; at < kTile; at += 4093) ASSERT_EQ(taken.back()[at], 0) << at;
  }
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);
  for (unsigned char* b : taken) plat::FreeLargeBlock(b, kTile);
  plat::DropKeptBlocks();
  plat::BackKeptBlocks(kTile, plat::kKeptBytesCap / kTile + 5);
  EXPECT_EQ(plat::KeptBlockBytes(), plat::kKeptBytesCap / kTile * kTile);
  plat::DropKeptBlocks();
  plat::BackKeptBlocks(size_t{64} << 10, 4);
  plat::BackKeptBlocks(size_t{4} << 20, 1);
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);
}

// A kept block that no one takes within kKeptFrames frames goes back; one
// taken and freed again counts its frames afresh, and the blocks kept later
// stay until their own frames are up.
TEST(LargePages, KeptBlocksGoBackAfterTheirFramesUntaken) {
  constexpr size_t kTile = size_t{256} * 256 * 4;
  plat::DropKeptBlocks();
  auto backedBlock = [] {
    void* p = plat::AllocateLargeBlock(kTile);
    if (p) std::memset(p, 0x11, kTile);
    return p;
  };
  void* first = backedBlock();
  void* second = backedBlock();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  plat::FreeLargeBlock(first, kTile);
  for (u64 i = 0; i + 1 < plat::kKeptFrames / 2; ++i) plat::AgeKeptBlocks();
  plat::FreeLargeBlock(second, kTile);
  EXPECT_EQ(plat::KeptBlockBytes(), 2 * kTile);

  // Taken and freed again just before its frames are up: counted afresh.
  for (u64 i = plat::kKeptFrames / 2 - 1; i + 1 < plat::kKeptFrames; ++i) plat::AgeKeptBlocks();
  void* again = plat::TakeKeptBlock(kTile);
  ASSERT_EQ(again, second);  // the newest is taken first
  plat::FreeLargeBlock(again, kTile);
  EXPECT_EQ(plat::KeptBlockBytes(), 2 * kTile);

  plat::AgeKeptBlocks();  // the first block's last frame
  EXPECT_EQ(plat::KeptBlockBytes(), kTile);
  for (u64 i = 1; i + 1 < plat::kKeptFrames; ++i) plat::AgeKeptBlocks();
  EXPECT_EQ(plat::KeptBlockBytes(), kTile);
  plat::AgeKeptBlocks();
  EXPECT_EQ(plat::KeptBlockBytes(), 0u);
}

// A fresh large block that may take the process past its highest resident
// size gives back the blocks kept in earlier frames, not those kept in its
// own frame (for the taker that frame has yet to make); one that stays well
// under the peak leaves them all.
TEST(LargePages, AFreshBlockPastThePeakGivesBackTheBlocksKeptInEarlierFrames) {
  constexpr size_t kTile = size_t{256} * 256 * 4;
  plat::DropKeptBlocks();
  // A peak 64 MiB above what stays resident.
  constexpr size_t kRaise = size_t{64} << 20;
  void* raise = mmap(nullptr, kRaise, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(raise, MAP_FAILED);
  std::memset(raise, 1, kRaise);
  munmap(raise, kRaise);

  std::vector<void*> tiles;
  for (int i = 0; i < 3; ++i) {
    tiles.push_back(plat::AllocateLargeBlock(kTile));
    ASSERT_NE(tiles.back(), nullptr);
    std::memset(tiles.back(), 0x22, kTile);
  }
  plat::FreeLargeBlock(tiles[0], kTile);
  plat::FreeLargeBlock(tiles[1], kTile);
  plat::AgeKeptBlocks();
  plat::FreeLargeBlock(tiles[2], kTile);
  ASSERT_EQ(plat::KeptBlockBytes(), 3 * kTile);

  void* small = plat::AllocateZeroedBlock(plat::kLargePageBytes);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(plat::KeptBlockBytes(), 3 * kTile);
  plat::FreeLargeBlock(small, plat::kLargePageBytes);

  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  const size_t pastPeak = static_cast<size_t>(usage.ru_maxrss) * 1024 * 2;
  void* picture = plat::AllocateLargeBlock(pastPeak);  // never touched
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(plat::KeptBlockBytes(), kTile);
  EXPECT_EQ(plat::TakeKeptBlock(kTile), tiles[2]);
  plat::FreeLargeBlock(tiles[2], kTile);
  plat::FreeLargeBlock(picture, pastPeak);
  plat::DropKeptBlocks();
}

// The pages of a mapping that were written, and only those, count as
// touched, in any range that overlaps them; a page given back to the kernel
// is untouched again (it reads as zero).
TEST(LargePages, TouchedPagesAreThoseWrittenSinceTheMappingWasMade) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  constexpr size_t kPages = 16;
  void* map = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* base = static_cast<unsigned char*>(map);
  for (const size_t written : {size_t{2}, size_t{3}, size_t{9}}) base[written * page + 100] = 1;
  // The range starts and ends inside pages, as a block after a heap header does.
  const plat::TouchedPages touched(base + 16, kPages * page - 32);
  ASSERT_TRUE(touched.Known());
  struct Case {
    size_t from, bytes;
    bool any;
  };
  const Case cases[] = {
      {16, page - 16, false},           // page 0
      {2 * page, 1, true},              // the first byte of a written page
      {4 * page, 5 * page, false},      // pages 4-8
      {8 * page + 1, page, true},       // into page 9
      {10 * page, 6 * page - 16, false},
      {page + 5, page, true},           // pages 1 and 2
  };
  for (const Case& c : cases) EXPECT_EQ(touched.Any(base + c.from, c.bytes), c.any) << c.from << " +" << c.bytes;
  ASSERT_EQ(madvise(base + 9 * page, page, MADV_DONTNEED), 0);
  EXPECT_FALSE(plat::TouchedPages(base, kPages * page).Any(base + 9 * page, page));
  EXPECT_TRUE(plat::TouchedPages(base, kPages * page).Any(base + 3 * page, page));
  munmap(map, kPages * page);
}

// Once a large block has been freed, the next large blocks are still
// mappings of their own, which go back to the kernel when freed, rather than
// heap memory that stays resident. Without the setting, freeing the first
// 4 MiB block makes the next 1 and 3 MiB ones come from the heap. Checked in
// a fresh process of this binary running this test alone, which alone takes
// the setting: the heap of a process that ran other tests holds free chunks
// of a MiB and more, and the C library serves a large block from one of those
// before it maps one (giving their pages back leaves them in its bins), as it
// would in the game for what ran before the setting, had anything.
TEST(LargePages, LargeHeapBlocksStayMappingsOfTheirOwnAfterOneIsFreed) {
#ifdef LW_TEST_SANITIZER_HEAP
  GTEST_SKIP() << "the sanitizer's allocator ignores the C library's heap settings";
#else
  if (!lwfix::RunningAlone("LW_TEST_FRESH_HEAP")) return;
  // Room to spare in the heap, as a process that has run a while has.
  std::vector<void*> held;
  for (int i = 0; i < 8; ++i) held.push_back(std::malloc(size_t{1} << 20));
  for (void* p : held) std::free(p);
  plat::KeepLargeHeapBlocksApart();
  auto* first = static_cast<volatile char*>(std::malloc(size_t{4} << 20));
  ASSERT_NE(first, nullptr);
  first[0] = 1;
  std::free(const_cast<char*>(first));
  for (const size_t bytes : {size_t{1} << 20, size_t{3} << 20}) {
    const size_t before = mallinfo2().hblkhd;
    auto* p = static_cast<volatile char*>(std::malloc(bytes));
    ASSERT_NE(p, nullptr);
    p[bytes - 1] = 1;
    const size_t held = mallinfo2().hblkhd;
    std::free(const_cast<char*>(p));
    const size_t after = mallinfo2().hblkhd;
    EXPECT_GE(held, before + bytes) << bytes << " bytes: before " << before << " held " << held;
    EXPECT_EQ(after, before) << bytes << " bytes";
  }
#endif
}

}  // namespace
