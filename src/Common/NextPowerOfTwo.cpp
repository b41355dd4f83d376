#include "Common/NextPowerOfTwo.h"

u32 NextPowerOfTwo(u32 n) {
  if (n > 0x80000000u) return 0xFFFFFFFFu;
  u32 p = 1;
  while (p < n) p <<= 1;
  return p;
}

u32 NextPowerOfTwo(u32 a, u32 b) { return NextPowerOfTwo(a > b ? a : b); }
