#pragma once
// Which vector variants the blit kernels use. The reference kernels are the
// definition; a vector variant must give their bytes. The level is chosen
// once from the processor's features; tests and benchmarks may lower it to
// compare the variants.
#include "PixelOps/BlendBlit.h"
#include "PixelOps/RuleBlit.h"
#include "platform/gfx/fast/BlendSpans.h"

namespace pixelops {

using plat::gfx::fast::SimdLevel;

SimdLevel BlitSimdLevel();
// Never above what the processor runs.
void SetBlitSimdLevel(SimdLevel level);

// An image table set as resolved for a level (the current set is the one
// CurrentBlendTable gives at BlitSimdLevel()).
const BlendTable& BlendTableFor(bool second, SimdLevel level);

// The rule table as resolved for a level.
const RuleTable& RuleTableFor(SimdLevel level);

}  // namespace pixelops
