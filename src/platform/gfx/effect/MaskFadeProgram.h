#pragma once
// The mask fade's pixel program: the picture (stage 0, first coordinates)
// times the vertex colour, with the alpha of the rule picture's brightness
// (stage 1, second coordinates) moved by the fade. Both pictures are read
// bilinearly with wrapping, from the level the rasteriser picked.
#include "platform/gfx/Raster.h"

namespace plat::gfx {

class MaskFadeProgram final : public raster::PixelProgram {
 public:
  // fParam1 x 255 x 256, rounded: -65280 hides everything, +65280 shows
  // everything.
  i32 fade = 0;

  void Shade(const raster::Pipeline& pl, const raster::PixelInput& in, u32 out[4]) const override;

  // The alpha of a rule texel whose three colour channels add up to `sum`
  // (0..765): clamp((floor((256 sum + 1) / 3) + fade + 128) >> 8, 0, 255).
  u32 AlphaOf(u32 sum) const;
};

}  // namespace plat::gfx
