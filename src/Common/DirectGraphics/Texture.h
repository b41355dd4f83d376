#pragma once
// Textures: square pictures held by the device. CSTexture lives in system
// memory (loaders decode into it, also on the background worker) and keeps
// the list of video textures that take it as their source; CVTexture lives
// in video memory, is created through the graphics object, uploads from its
// source and is refilled from it after device loss.
//
// Upload protocol: make a CSTexture (CreateSystemTexture), lock, write and
// unlock level 0 (any thread while nothing is attached), then on the main
// thread CGraphics::CreateVideoTextureFor attaches it to a new CVTexture and
// uploads; later changes are locked on the main thread and uploaded again
// with UpdateFromSystemTexture(true). Drawing uses the video texture.
#include <vector>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/OwnerLock.h"
#include "Common/DirectGraphics/VideoMemRes.h"
#include "Lib/app/DebugHierarchy.h"
#include "platform/gfx/Device.h"

class CTexture : public virtual CDebugHierarchy {
 public:
  CTexture();
  ~CTexture() override;
  CTexture(const CTexture&) = delete;
  CTexture& operator=(const CTexture&) = delete;

  HRESULT Create(plat::gfx::Device* device, u32 size, u32 levels, u32 usage, D3DFORMAT format, plat::gfx::Pool pool);
  virtual void Release();
  HRESULT GetLevelDesc(plat::gfx::SurfaceDesc* out);
  u32 GetMemorySizeOfLevel0();
  virtual HRESULT OnDeviceLost(plat::gfx::Device* device);
  virtual HRESULT OnDeviceReset(plat::gfx::Device* device);
  HRESULT LockRect(u32 level, const Rect* r, u32 flags, void** bits, i32* pitch);
  HRESULT UnlockRect(u32 level);
  HRESULT AddDirtyRect(const Rect* r);
  u32 GetLevelCount();
  HRESULT GetSurfaceLevel(u32 level, plat::gfx::Surface** out);
  HRESULT Fill(float red, float green, float blue, float alpha);
  HRESULT Fill(u8 red, u8 green, u8 blue, u8 alpha);
  HRESULT Fill(u32 argb);
  struct ColorF {
    float r, g, b, a;
  };
  HRESULT Fill(const ColorF& color);
  HRESULT Fill(COLORREF color, u8 alpha);
  u16 GetAlphaAt(u32 x, u32 y);
  static HRESULT CreateSystemTexture(CSTexture* texture, CGraphics* graphics, u32 size, D3DFORMAT format);

  plat::gfx::Texture* DeviceTexture() const { return texture_; }
  u32 Size() const { return size_; }
  D3DFORMAT Format() const { return format_; }
  plat::gfx::Pool Pool() const { return pool_; }
  u32 OutstandingLocks() const { return outstandingLocks_; }
  OwnerLockState& LockState() { return lock_; }
  static OwnerLockClass& LockClass();

 protected:
  HRESULT CreateDeviceTexture(plat::gfx::Device* device, u32 size, u32 levels, u32 usage, D3DFORMAT format,
                              plat::gfx::Pool pool);
  void ReleaseDeviceTexture();
  void ReleaseBase();
  // Overridden by system textures: the attached video textures must all
  // belong to the calling thread's graphics object before a lock.
  virtual bool AreAttachedOnOwnerThreads() { return true; }

  plat::gfx::Texture* texture_ = nullptr;
  u32 size_ = 0;
  D3DFORMAT format_ = 0;
  u32 levels_ = 0;
  u32 usage_ = 0;
  plat::gfx::Pool pool_ = 0;
  u32 outstandingLocks_ = 0;
  OwnerLockState lock_;
};

class CSTexture : public CTexture {
 public:
  CSTexture() = default;
  ~CSTexture() override;
  void Release() override;
  u32 GetAttachedCount() const { return static_cast<u32>(attached_.size()); }
  CVTexture* GetAttachedAt(u32 index);
  HRESULT RemoveAttached(CVTexture* texture);
  bool AreAttachedOnOwnerThreads() override;
  // Becomes the picture `from` holds, without copying a pixel, and releases
  // `from`: for a picture decoded into a texture of the side and format this
  // one would be made with. E_INVALIDARG without a picture in `from`; E_FAIL
  // while `from` is locked or has video textures attached (they would lose
  // their source). What this texture held before is released as by Release.
  HRESULT TakeTexture(CSTexture* from);

 private:
  friend class CVTexture;
  std::vector<CVTexture*> attached_;
};

class CVTexture : public CTexture, public CVideoMemRes {
 public:
  CVTexture() = default;
  ~CVTexture() override;
  HRESULT Create(CGraphics* graphics, u32 size, u32 levels, D3DFORMAT format, bool renderTarget, const char16_t* name);
  HRESULT AttachSystemTexture(CSTexture* source);
  void DetachSystemTexture();
  HRESULT UpdateFromSystemTexture(bool markDirty);
  HRESULT Evict();
  HRESULT Restore();
  HRESULT RequestEvict();
  HRESULT Recreate(CGraphics* graphics);
  bool IsOnOwnerThread();
  void Release() override;
  HRESULT OnLost(CGraphics* graphics) override;
  HRESULT OnReset(CGraphics* graphics) override;
  HRESULT QueryState(u16* out) override;
  u32 GetMemorySize() override { return GetMemorySizeOfLevel0(); }
  HRESULT OnLostOwn();
  HRESULT OnResetOwn();

  CSTexture* Source() const { return source_; }
  CGraphics* Graphics() const { return graphics_; }
  bool IsEvicted() const { return evicted_; }
  bool IsEvictRequested() const { return evictRequested_; }

 private:
  friend class CSTexture;
  CGraphics* graphics_ = nullptr;
  CSTexture* source_ = nullptr;
  bool evicted_ = false;
  bool evictRequested_ = false;
  D3DFORMAT requestedFormat_ = 0;
  u32 requestedLevels_ = 1;
};
