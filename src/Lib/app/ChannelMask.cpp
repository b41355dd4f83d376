/*
 * Finds a channel's highest and lowest set bits and derives its 8-bit shifts from them.
 */
#include "Lib/app/ChannelMask.h"

void GetMaskShiftWidth(u32 mask, i32 bytesPerPixel, u8* shift, u8* lowestBit, u8* width) {
  const i32 top = 8 * bytesPerPixel - 1;
  i32 high = 0;
  for (i32 bit = top; bit >= 1; --bit) {
    if (bit < 32 && (mask >> bit) & 1u) {
      high = bit;
      break;
    }
  }
  i32 low = top;
  for (i32 bit = 0; bit <= top - 1; ++bit) {
    if (bit < 32 && (mask >> bit) & 1u) {
      low = bit;
      break;
    }
  }
  // For mask 0x07E0 in 2 bytes, high 10 and low 5 give width 6 and shift 2.
  const i32 w = high - low + 1;
  u8 s = 0, l = 0;
  if (static_cast<u32>(w) <= 8u) {
    s = static_cast<u8>(8 - w);
    l = static_cast<u8>(low);
  }
  if (shift) *shift = s;
  if (lowestBit) *lowestBit = l;
  if (width) *width = static_cast<u8>(w & 0xFF);
}
