#pragma once
// The shift rule of a channel mask, shared by the pixel operations and the
// image codecs' row converters.
#include "platform/base/Types.h"

// Shifts that move an 8-bit value into and out of one channel of a pixel of
// `bytesPerPixel` bytes: pack (v >> shift) << low, read ((p & mask) >> low) << shift.
// Channels wider than 8 bits (or empty masks) give shift 0 and low 0.
void GetMaskShiftWidth(u32 mask, i32 bytesPerPixel, u8* shift, u8* lowestBit, u8* width);
