#include "Common/NextPowerOfTwo.h"

u32 NextPowerOfTwo(u32 n) {
  if (n > 0x80000000u) return 0xFFFFFFFFu;
  u32 p = 1;
  while (p < n) p <<= 1;
  return p;
}

u32 NextPowerOfTwo(u32 a, u32 b) { return NextPowerOfTwo(a > b ? a : b); }

u32 TextureSideFor(u32 width, u32 height, bool fitted) {
  const u32 larger = width > height ? width : height;
  const u32 power = NextPowerOfTwo(larger);
  // A picture whose side is a power of two fills its texture either way.
  return fitted && power > larger ? larger + 1 : power;
}
