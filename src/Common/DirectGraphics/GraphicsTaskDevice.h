#pragma once
// The task controller's view of a graphics object: start-up hands one of
// these to CTaskController::Initialize, over the program's own graphics.
#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskController.h"

class CGraphicsTaskDevice : public ITaskGraphicsDevice {
 public:
  explicit CGraphicsTaskDevice(CGraphics* graphics = &TheGraphics()) : graphics_(graphics) {}

  bool HasDevice() override;
  void SetFullViewport() override;
  void RestoreDefaultStates() override;
  void SetDefaultProjection() override;
  void Clear() override;
  HRESULT CopyBackBufferToTexture(CTexture* target) override;
  HRESULT ResolveMultisample() override;
  HRESULT CopyBackBufferToSurface(CSSurface* target) override;
  void BeginDrawPass() override;
  void EndDrawPass() override;
  HRESULT TestCooperativeLevel() override;
  HRESULT CheckDevice(bool forced) override;
  bool IsLost() override;
  void ClearWasReset() override;
  // Evictions are done at once by the device; the controller still asks.
  bool HasPendingEvictions() override { return false; }
  HRESULT ProcessPendingEvictions() override;

 private:
  CGraphics* graphics_;
};
