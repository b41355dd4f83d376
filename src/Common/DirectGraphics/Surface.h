#pragma once
// Surfaces: one two-dimensional picture held by the device, with the
// description needed to make it again. CSSurface lives in system memory
// (loaders, thumbnails, staging copies) and survives device loss; CVSurface
// lives in video memory, is created through the graphics object and is
// released and re-created around device loss, or evicted on request.
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/OwnerLock.h"
#include "Common/DirectGraphics/VideoMemRes.h"
#include "Lib/app/DebugHierarchy.h"
#include "platform/gfx/Device.h"

// The colour of 0xAARRGGBB in a format's pixel coding; 0 for unknown formats.
u32 ColorToPixel(D3DFORMAT format, u32 argb);
// The same with a COLORREF (red in the low byte) and a separate alpha.
u32 ColorRefToPixel(D3DFORMAT format, COLORREF color, u8 alpha);

class CSurface : public virtual CDebugHierarchy {
 public:
  CSurface();
  ~CSurface() override;
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  HRESULT Create(plat::gfx::Device* device, u32 width, u32 height, D3DFORMAT format, plat::gfx::Pool pool,
                 bool renderTarget, bool lockable, u32 multisample);
  HRESULT CreateDepthStencil(plat::gfx::Device* device, u32 width, u32 height, D3DFORMAT format, u32 multisample);
  virtual void Release();
  HRESULT GetDesc(plat::gfx::SurfaceDesc* out);
  virtual HRESULT OnDeviceLost(plat::gfx::Device* device);
  virtual HRESULT OnDeviceReset(plat::gfx::Device* device);
  HRESULT LockRect(const Rect* r, u32 flags, void** bits, i32* pitch);
  HRESULT UnlockRect();
  HRESULT ColorFillARGB(u32 argb);
  HRESULT ColorFill(u8 red, u8 green, u8 blue, u8 alpha);
  HRESULT ColorFill(float red, float green, float blue, float alpha);
  struct ColorF {
    float r, g, b, a;
  };
  HRESULT ColorFill(const ColorF& color);
  HRESULT ColorFill(COLORREF color, u8 alpha);
  HRESULT GetDC(void** dc);
  HRESULT ReleaseDC(void* dc);
  static HRESULT CreateSystemSurface(CSurface* surface, CGraphics* graphics, u32 width, u32 height, D3DFORMAT format);

  plat::gfx::Surface* DeviceSurface() const { return surface_; }
  u32 Width() const { return width_; }
  u32 Height() const { return height_; }
  D3DFORMAT Format() const { return format_; }
  plat::gfx::Pool Pool() const { return pool_; }
  bool IsDepthStencil() const { return depthStencil_; }
  OwnerLockState& LockState() { return lock_; }
  static OwnerLockClass& LockClass();

 protected:
  HRESULT CreateDeviceSurface(plat::gfx::Device* device, u32 width, u32 height, D3DFORMAT format,
                              plat::gfx::Pool pool, bool renderTarget, bool lockable, u32 multisample);
  HRESULT CreateDeviceDepthStencil(plat::gfx::Device* device, u32 width, u32 height, D3DFORMAT format,
                                   u32 multisample);
  void ReleaseDeviceSurface();
  void ReleaseBase();

  plat::gfx::Surface* surface_ = nullptr;
  u32 width_ = 0, height_ = 0;
  D3DFORMAT format_ = 0;
  plat::gfx::Pool pool_ = 0;
  bool renderTarget_ = false;
  bool lockable_ = false;
  u32 multisample_ = 0;
  bool depthStencil_ = false;
  OwnerLockState lock_;
};

class CSSurface : public CSurface {
 public:
  CSSurface() = default;
  ~CSSurface() override;
  void Release() override;
};

class CVSurface : public CSurface, public CVideoMemRes {
 public:
  CVSurface() = default;
  ~CVSurface() override;
  HRESULT Create(CGraphics* graphics, u32 width, u32 height, D3DFORMAT format, bool renderTarget, bool lockable,
                 u32 multisample, const char16_t* name);
  HRESULT CreateDepthStencil(CGraphics* graphics, u32 width, u32 height, D3DFORMAT format, u32 multisample,
                             const char16_t* name);
  HRESULT Evict();
  HRESULT Restore();
  HRESULT RequestEvict();
  HRESULT Recreate(CGraphics* graphics);
  void Release() override;
  HRESULT OnLost(CGraphics* graphics) override;
  HRESULT OnReset(CGraphics* graphics) override;
  HRESULT QueryState(u16* out) override;
  u32 GetMemorySize() override { return 0; }
  // The lost and reset operations with the surface's own graphics object.
  HRESULT OnLostOwn();
  HRESULT OnResetOwn();

  bool IsEvicted() const { return evicted_; }
  bool IsEvictRequested() const { return evictRequested_; }
  CGraphics* Graphics() const { return graphics_; }

 private:
  CGraphics* graphics_ = nullptr;
  bool evicted_ = false;
  bool evictRequested_ = false;
  D3DFORMAT requestedFormat_ = 0;
};
