#include "platform/posix/LargePages.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx/PixelFormat.h"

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

#if defined(__SANITIZE_ADDRESS__)
#define LW_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LW_TEST_OWN_ALLOCATOR 1
#endif
#endif

// Once a large block has been freed, the next large blocks are still
// mappings of their own, which go back to the kernel when freed, rather than
// heap memory that stays resident. Without the setting, freeing the first
// 4 MiB block makes the next 1 and 3 MiB ones come from the heap. Checked in
// a child, which alone takes the setting; the parent's heap, free or not, is
// given back first.
TEST(LargePages, LargeHeapBlocksStayMappingsOfTheirOwnAfterOneIsFreed) {
#ifdef LW_TEST_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator ignores the C library's heap settings";
#else
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A parent's heap with room to spare.
    std::vector<void*> held;
    for (int i = 0; i < 8; ++i) held.push_back(std::malloc(size_t{1} << 20));
    for (void* p : held) std::free(p);
    plat::KeepLargeHeapBlocksApart();
    auto* first = static_cast<volatile char*>(std::malloc(size_t{4} << 20));
    if (!first) _exit(2);
    first[0] = 1;
    std::free(const_cast<char*>(first));
    int failed = 0;
    for (const size_t bytes : {size_t{1} << 20, size_t{3} << 20}) {
      const size_t before = mallinfo2().hblkhd;
      auto* p = static_cast<volatile char*>(std::malloc(bytes));
      if (!p) _exit(2);
      p[bytes - 1] = 1;
      const size_t held = mallinfo2().hblkhd;
      std::free(const_cast<char*>(p));
      if (held < before + bytes || mallinfo2().hblkhd != before) failed = 1;
    }
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
