// The mask fade's pixel program, pixel by pixel.
#include "platform/gfx/effect/MaskFadeProgram.h"

#include <algorithm>

namespace plat::gfx {

// Shades one pixel of the mask fade: Shade samples both pictures, an unbound one counting as
// opaque white, and AlphaOf turns the rule texel's channel sum into the output alpha.
u32 MaskFadeProgram::AlphaOf(u32 sum) const {
  // With fade 0, sum 765 gives (65280 + 128) >> 8 = 255; with fade -65280 it gives 0.
  const i64 a = ((256 * static_cast<i64>(sum) + 1) / 3 + fade + 128) >> 8;
  return static_cast<u32>(std::clamp<i64>(a, 0, 255));
}

void MaskFadeProgram::Shade(const raster::Pipeline& pl, const raster::PixelInput& in, u32 out[4]) const {
  raster::StageSetup wrap;
  wrap.addressU = wrap.addressV = address::Wrap;
  Argb texel[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  for (u32 s = 0; s < 2 && s < pl.stageCount; ++s) {
    const Texture* t = pl.stages[s].texture;
    if (!t) continue;
    const PixelBuffer& level = t->Level(in.level[s])->Pixels();
    texel[s] = raster::SampleLinear(level, in.u[s] >> in.level[s], in.v[s] >> in.level[s], wrap);
  }
  for (int i = 0; i < 3; ++i) out[i] = raster::Mul((texel[0] >> (8 * i)) & 0xFF, in.diffuse[i]);
  const Argb m = texel[1];
  out[3] = AlphaOf((m & 0xFF) + ((m >> 8) & 0xFF) + ((m >> 16) & 0xFF));
}

}  // namespace plat::gfx
