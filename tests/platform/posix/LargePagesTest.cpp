#include "platform/posix/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
