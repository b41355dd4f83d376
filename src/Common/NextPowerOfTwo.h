#pragma once
// Texture edges: the device makes square textures whose side is a power of
// two, so every loader sizes its targets with these.
#include "platform/base/Types.h"

// The smallest power of two, starting at 1, that is not below n; 0xFFFFFFFF
// when n is above 2^31.
u32 NextPowerOfTwo(u32 n);
// The same for the larger of a and b.
u32 NextPowerOfTwo(u32 a, u32 b);
