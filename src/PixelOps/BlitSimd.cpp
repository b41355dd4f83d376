// The vector level of the blit kernels, detected once.
#include "PixelOps/BlitSimd.h"

#include <atomic>

namespace pixelops {
namespace {

std::atomic<int> gLevel{-1};

}  // namespace

SimdLevel BlitSimdLevel() {
  int l = gLevel.load(std::memory_order_relaxed);
  if (l < 0) {
    l = static_cast<int>(plat::gfx::fast::DetectSimdLevel());
    gLevel.store(l, std::memory_order_relaxed);
  }
  return static_cast<SimdLevel>(l);
}

void SetBlitSimdLevel(SimdLevel level) {
  const SimdLevel best = plat::gfx::fast::DetectSimdLevel();
  gLevel.store(static_cast<int>(level > best ? best : level), std::memory_order_relaxed);
}

}  // namespace pixelops
