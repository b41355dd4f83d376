/*
 * Adapts a CGraphics object to the device interface that the task controller draws through. Nearly
 * every call goes straight to graphics_ and hands back its result, so thread checks, locking and
 * error codes are those of CGraphics. Two kinds of call do more: the draw-pass pair reaches past
 * CGraphics to the device's frame record and does nothing while there is no device, and the loss
 * query reduces the state flags to one bit. The object holds no state beyond the pointer, which
 * must outlive it.
 */
#include "Common/DirectGraphics/GraphicsTaskDevice.h"

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"

bool CGraphicsTaskDevice::HasDevice() { return graphics_->GetDevice() != nullptr; }
void CGraphicsTaskDevice::SetFullViewport() { graphics_->SetFullViewport(); }
void CGraphicsTaskDevice::RestoreDefaultStates() { graphics_->RestoreDefaultStates(); }
void CGraphicsTaskDevice::SetDefaultProjection() { graphics_->SetDefaultProjection(); }
void CGraphicsTaskDevice::Clear() { graphics_->Clear(); }
HRESULT CGraphicsTaskDevice::CopyBackBufferToTexture(CTexture* target) {
  return graphics_->CaptureBackBufferToTexture(target);
}
HRESULT CGraphicsTaskDevice::ResolveMultisample() { return graphics_->ResolveMultisample(); }
HRESULT CGraphicsTaskDevice::CopyBackBufferToSurface(CSSurface* target) {
  return graphics_->CaptureBackBufferToSurface(target);
}
void CGraphicsTaskDevice::BeginDrawPass() {
  if (plat::gfx::Device* d = graphics_->GetDevice()) d->BeginFrameRecord();
}
void CGraphicsTaskDevice::EndDrawPass() {
  if (plat::gfx::Device* d = graphics_->GetDevice()) d->EndFrameRecord();
}
HRESULT CGraphicsTaskDevice::TestCooperativeLevel() { return graphics_->TestCooperativeLevel(); }
HRESULT CGraphicsTaskDevice::CheckDevice(bool forced) { return graphics_->CheckDevice(forced); }
bool CGraphicsTaskDevice::IsLost() { return (graphics_->GetStateFlags() & CGraphics::kDeviceLost) != 0; }
void CGraphicsTaskDevice::ClearWasReset() { graphics_->ClearResetDone(); }
HRESULT CGraphicsTaskDevice::ProcessPendingEvictions() { return graphics_->ProcessPendingEvictions(); }
