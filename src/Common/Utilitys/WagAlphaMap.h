#pragma once
// Alpha maps: the alpha channel of one image of a set as a plain byte array
// (width x height, rows top-down or bottom-up), for hit tests on the shape
// of a picture. The values come from the image's alpha stream, or without
// one from the colour stream (255 for a picture without alpha).
#include "platform/base/Types.h"
#include "platform/posix/File.h"

// Maps larger than this on either side are refused.
constexpr u32 kWagAlphaMapMaxSide = 16384;

bool LoadWagAlphaMap(u8** out, const char16_t* path, u32 index, const u8* key, u32 keyLength, bool bottomUp,
                     u32* width, u32* height);
// The set at the handle's position.
bool LoadWagAlphaMapFromHandle(u8** out, plat::FileHandle file, u32 index, const u8* key, u32 keyLength, bool bottomUp,
                               u32* width, u32* height);
void FreeWagAlphaMap(u8* map);
// True when left <= x < right, top <= y < bottom and low <= map[rowLength * y + x] <= high.
bool AlphaMapHitTest(const u8* map, u32 rowLength, const Rect& rect, i32 x, i32 y, u8 low, u8 high);
