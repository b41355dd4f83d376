#pragma once
// Copies between surfaces and texture levels on the CPU, with conversion
// between pixel formats through 8-bit channels; back-buffer copies through a
// system-memory staging surface; rectangle fills. No state is kept; callers
// run these on the thread that owns the graphics object.
#include "Common/DirectGraphics/Graphics.h"

class CSurface;
class CTexture;

bool CopyPixels(void* dstBits, i32 dstPitch, D3DFORMAT dstFormat, const void* srcBits, i32 srcPitch,
                D3DFORMAT srcFormat, i32 width, i32 height);
HRESULT CopySurfaceRect(plat::gfx::Surface* dst, i32 x, i32 y, plat::gfx::Surface* src, const Rect* srcRect);
HRESULT CopyTextureToTexture(plat::gfx::Texture* dst, i32 x, i32 y, plat::gfx::Texture* src, const Rect* srcRect);
HRESULT CopySurfaceToTexture(plat::gfx::Texture* dst, i32 x, i32 y, plat::gfx::Surface* src, const Rect* srcRect);
HRESULT CopyBackBufferToSurface(plat::gfx::Surface* dst, i32 x, i32 y, plat::gfx::Device* device, const Rect* rect);
HRESULT CopyBackBufferToTexture(CTexture* dst, i32 x, i32 y, CGraphics* graphics, const Rect* rect);
HRESULT FillSurfaceRect(plat::gfx::Surface* surface, COLORREF color, u8 alpha, const Rect* rect);
HRESULT FillSurfaceRect(CSurface* surface, COLORREF color, u8 alpha, const Rect* rect);
HRESULT FillSurfaceRectARGB(plat::gfx::Surface* surface, u32 argb, const Rect* rect);
HRESULT FillSurfaceRectARGB(CSurface* surface, u32 argb, const Rect* rect);
HRESULT FillTextureRect(CTexture* texture, COLORREF color, u8 alpha, const Rect* rect);
HRESULT FillTextureRectARGB(CTexture* texture, u32 argb, const Rect* rect);
HRESULT FillRows8(void* bits, i32 pitch, u32 pixel, i32 width, i32 height);
HRESULT FillRows16(void* bits, i32 pitch, u32 pixel, i32 width, i32 height);
HRESULT FillRows32(void* bits, i32 pitch, u32 pixel, i32 width, i32 height);
