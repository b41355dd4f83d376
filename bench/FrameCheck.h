#pragma once
// What a benchmark pair checks before it times: that our frame and the peer
// library's frame agree, pixel for pixel within the rounding the two
// libraries differ by.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx/Device.h"

namespace bench {

// The render target's pixels, 0xAARRGGBB, row after row.
inline std::vector<u32> TargetPixels(plat::gfx::Device* device) {
  plat::gfx::Ref<plat::gfx::Surface> target;
  std::vector<u32> out;
  if (device->GetRenderTarget(0, target.Out()) < 0) return out;
  const plat::gfx::PixelBuffer& px = target->Pixels();
  out.resize(static_cast<size_t>(px.Width()) * px.Height());
  for (u32 y = 0; y < px.Height(); ++y)
    std::memcpy(&out[static_cast<size_t>(y) * px.Width()], px.Row(y), px.Width() * 4u);
  return out;
}

// Whether two width x height frames of 0x..RRGGBB pixels (rows `ourPitch` and
// `peerPitch` pixels apart; alpha not compared) agree within `tolerance` per
// channel, where the two libraries round differently. Prints how many
// pixels differ and the first of them when they do not. Pixels marked in
// `skip` (width x height, tight) are left out and counted.
inline bool SameFrame(const char* what, const u32* ours, size_t ourPitch, const u32* peer, size_t peerPitch, u32 width,
                      u32 height, u32 tolerance = 2, const std::vector<u8>* skip = nullptr) {
  size_t bad = 0, skipped = 0;
  u32 firstX = 0, firstY = 0, a = 0, b = 0, worst = 0;
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      if (skip && (*skip)[static_cast<size_t>(y) * width + x]) {
        ++skipped;
        continue;
      }
      const u32 p = ours[y * ourPitch + x], q = peer[y * peerPitch + x];
      u32 d = 0;
      for (int sh = 0; sh < 24; sh += 8) {
        const int c = static_cast<int>((p >> sh) & 0xFF) - static_cast<int>((q >> sh) & 0xFF);
        d = std::max(d, static_cast<u32>(c < 0 ? -c : c));
      }
      worst = std::max(worst, d);
      if (d > tolerance && bad++ == 0) firstX = x, firstY = y, a = p, b = q;
    }
  if (skipped) std::fprintf(stderr, "%s: %zu pixels left out of the comparison\n", what, skipped);
  if (bad == 0) return true;
  std::fprintf(stderr, "%s: %zu pixels differ by more than %u (at most %u); first at (%u, %u): ours %06x, peer %06x\n",
               what, bad, tolerance, worst, firstX, firstY, a & 0xFFFFFFu, b & 0xFFFFFFu);
  return false;
}

}  // namespace bench
