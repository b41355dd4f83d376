#pragma once
// Plain 8-bit alpha maps in system memory, and 32-bit DIB surfaces with the
// composites that copy device surfaces into them.
//
// A DIB surface here is a top-down 32-bit pixel buffer with the colour masks
// red 0x00FF0000, green 0x0000FF00, blue 0x000000FF; no drawing context
// exists on this platform.
#include <memory>

#include "platform/base/Types.h"
#include "platform/gfx/Device.h"

class CAlphaSurface {
 public:
  // Maps larger than this on either side are refused.
  static constexpr u32 kMaxSide = 16384;

  CAlphaSurface() = default;
  CAlphaSurface(const CAlphaSurface&) = delete;
  CAlphaSurface& operator=(const CAlphaSurface&) = delete;
  virtual ~CAlphaSurface();

  // Row alignment 0 or a power of two; bottom-up maps have row 0 last in
  // memory and a negative pitch.
  bool Create(u32 width, u32 height, u32 rowAlignment, bool bottomUp);
  HRESULT Free();
  // The alpha byte, or -1 outside the map or without one.
  i32 GetAt(u32 x, u32 y) const;
  bool Clear();
  bool Fill(u8 value);
  u8* GetTopRow() const;

  u8* Bits() const { return bits_; }
  u32 Width() const { return width_; }
  u32 Height() const { return height_; }
  i32 Pitch() const { return pitch_; }

 private:
  u32 RowSize() const { return static_cast<u32>(pitch_ < 0 ? -pitch_ : pitch_); }

  u8* bits_ = nullptr;
  u32 width_ = 0;
  u32 height_ = 0;
  i32 pitch_ = 0;
};

// What GDI would report of a DIB section.
struct DibDescription {
  i32 width = 0, height = 0;
  i32 widthBytes = 0;  // bytes per row
  u16 bitsPerPixel = 0;
  u8* bits = nullptr;
  u32 redMask = 0, greenMask = 0, blueMask = 0;
};

class CDIBSurface {
 public:
  CDIBSurface() = default;
  CDIBSurface(const CDIBSurface&) = delete;
  CDIBSurface& operator=(const CDIBSurface&) = delete;
  virtual ~CDIBSurface();

  bool Create(i32 width, i32 height);
  void Release();
  // A COLORREF (0x00BBGGRR) as a pixel through the surface's masks.
  u32 ColorRefToPixel(u32 colorRef) const;
  const DibDescription& Description() const { return desc_; }

 private:
  std::unique_ptr<u8[]> pixels_;
  DibDescription desc_;
};

// Which channels of a source reach a DIB composite.
namespace channelmode {
constexpr i32 AllChannels = 0, NoAlphaChannel = 1, RedChannelOnly = 2, GreenChannelOnly = 3, BlueChannelOnly = 4,
              AlphaChannelOnly = 5;
}
const char16_t* ChannelMaskName(i32 mode);

// Reads one DIB pixel's red, green and blue (after two unused words, an
// origin and a point).
struct DibPixelProbe {
  u32 reserved[2];
  i32 originX, originY;
  i32 x, y;
  u8 red, green, blue;
};
void ReadDIBPixelRGB(DibPixelProbe* probe, const CDIBSurface* dib);

u8 DecodeChannel(u32 pixel, u32 maximum, u32 lowestBit, u32 mask, u8 whenNoMaximum);
u32 BlendChannel(u32 source, u32 dest, const u32* alpha);

bool BlendPixelsToDIB(u8* destBits, i32 destPitch, u32 destRed, u32 destGreen, u32 destBlue, u32 destBytes,
                      const u8* srcBits, i32 srcPitch, plat::gfx::Format srcFormat, u32 width, u32 height,
                      i32 mode);
HRESULT CopySurfaceToDIB(CDIBSurface* dib, i32 x, i32 y, plat::gfx::Surface* src, const Rect* rect, i32 mode);
HRESULT CopySurfaceToDIBStaged(CDIBSurface* dib, i32 x, i32 y, plat::gfx::Surface* src, const Rect* rect, i32 mode);
HRESULT CopyTextureToDIB(CDIBSurface* dib, i32 x, i32 y, plat::gfx::Texture* src, const Rect* rect, i32 mode);
HRESULT CopyTextureToDIBStaged(CDIBSurface* dib, i32 x, i32 y, plat::gfx::Texture* src, const Rect* rect, i32 mode);
bool FillDIBChecker(CDIBSurface* dib, u32 cell, u32 first, u32 second);
