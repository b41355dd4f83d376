#pragma once
// The interface of every object that holds a default-pool (video-memory)
// resource: the graphics object releases it before a device reset and makes
// it again afterwards.
#include "Lib/app/DebugHierarchy.h"
#include "platform/base/Types.h"

class CGraphics;

class CVideoMemRes : public virtual CDebugHierarchy {
 public:
  CVideoMemRes() = default;
  CVideoMemRes(const CVideoMemRes&) = delete;
  CVideoMemRes& operator=(const CVideoMemRes&) = delete;
  // Unregisters from the owner when one was set by RegisterVideoMemRes.
  ~CVideoMemRes() override;
  // Release the device object: 0 done, 1 nothing to do, negative failure.
  virtual HRESULT OnLost(CGraphics* graphics) = 0;
  // Make it again: same results.
  virtual HRESULT OnReset(CGraphics* graphics) = 0;
  // Answers 0 (nothing asks for more); null gives E_INVALIDARG.
  virtual HRESULT QueryState(u16* out) = 0;
  // Bytes of level 0 for textures, 0 for surfaces.
  virtual u32 GetMemorySize() = 0;
  // What the destructor does, on demand.
  void DetachFromOwner();

  CGraphics* Owner() const { return owner_; }

 private:
  friend class CGraphics;
  CGraphics* owner_ = nullptr;
};
