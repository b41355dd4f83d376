#pragma once
// Pictures of system surfaces written out: an 8-bit RGBA PNG (the save
// files' thumbnails; alpha always 255) and a bottom-up 24-bit BMP. Channels
// are widened by shifting up (a 5-bit 31 becomes 248), and the area is the
// rectangle (null: all) clipped to the surface; an empty area gives
// 0x8007000D.
#include "Common/DirectGraphics/Surface.h"
#include "platform/posix/File.h"

HRESULT SaveSurfaceAsPng(plat::FileHandle file, CSurface* surface, const Rect* rect);
HRESULT SaveSurfaceAsPngFile(const char16_t* path, CSurface* surface, const Rect* rect);
HRESULT SaveSurfaceAsBmp(plat::FileHandle file, CSurface* surface, const Rect* rect);
HRESULT SaveSurfaceAsBmpFile(const char16_t* path, CSurface* surface, const Rect* rect);
