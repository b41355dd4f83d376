#pragma once
// Pictures of system surfaces written out: an 8-bit RGBA PNG (the save
// files' thumbnails; alpha always 255) and a bottom-up 24-bit BMP. Channels
// are widened by shifting up (a 5-bit 31 becomes 248), and the area is the
// rectangle (null: all) clipped to the surface; an empty area gives
// 0x8007000D.
#include <vector>

#include "Common/DirectGraphics/Surface.h"
#include "platform/posix/File.h"

HRESULT SaveSurfaceAsPng(plat::FileHandle file, CSurface* surface, const Rect* rect);
HRESULT SaveSurfaceAsPngFile(const char16_t* path, CSurface* surface, const Rect* rect);
HRESULT SaveSurfaceAsBmp(plat::FileHandle file, CSurface* surface, const Rect* rect);
HRESULT SaveSurfaceAsBmpFile(const char16_t* path, CSurface* surface, const Rect* rect);

// The pixels of a surface's area copied as they are, with their coding: a
// PNG can be made of them on another thread (the surface is the main
// thread's), and two copies that compare equal make the same PNG.
struct SurfacePixels {
  D3DFORMAT format{};
  u32 width = 0, height = 0;
  std::vector<u8> bits;  // the rows of the area back to back
  bool operator==(const SurfacePixels&) const = default;
};
HRESULT CopySurfacePixels(CSurface* surface, const Rect* rect, SurfacePixels* out);
// The bytes SaveSurfaceAsPng writes for the same area, into memory. Touches
// no surface: callable on any thread.
HRESULT EncodeSurfacePixelsAsPng(const SurfacePixels& pixels, std::vector<u8>* png);
// Writes a PNG made by EncodeSurfacePixelsAsPng; a failed write answers
// what SaveSurfaceAsPng answers for it.
HRESULT WritePngBytes(plat::FileHandle file, const std::vector<u8>& png);
