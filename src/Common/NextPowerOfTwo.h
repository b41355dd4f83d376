#pragma once
// Texture edges: textures are square, their side a power of two unless the
// device takes any side and the picture's owner asks for a fitted one.
#include "platform/base/Types.h"

// The smallest power of two, starting at 1, that is not below n; 0xFFFFFFFF
// when n is above 2^31.
u32 NextPowerOfTwo(u32 n);
// The same for the larger of a and b.
u32 NextPowerOfTwo(u32 a, u32 b);
// The side of a square texture made for a picture of width x height: the
// next power of two of the larger of the two, or, `fitted` (for a device that
// takes any side), one more than the larger when that is smaller. The extra
// column and row stay transparent black, as the rest of a power-of-two
// texture does, so that filtering at the picture's edges blends with what it
// blended with before.
u32 TextureSideFor(u32 width, u32 height, bool fitted);
