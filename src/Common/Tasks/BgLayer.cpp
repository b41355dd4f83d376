/*
 * Builds background layers as objects of the shared scene-object manager, addressed by slot. The
 * three creators pass a mode and one 32-bit value through a common helper; the texture variant
 * then looks the fresh object up again and copies pixels into its base texture. Finding or
 * deleting a single layer first passes a slot check that traces a refused number.
 */
#include "Common/Tasks/BgLayer.h"

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/Trace.h"

using namespace AdvObject;

namespace {

// New layers go to the back of the background band.
constexpr u32 kNewLayerSlot = 1;
// A canvas size travels as width | height << 16.
constexpr i32 kMaxCanvasSide = 0xFFFF;

// The mode decides how value is read: image number, colour or packed canvas size. Failures are
// logged here, so callers only pass them on.
HRESULT NewLayer(u32 mode, u32 value) {
  const HRESULT h = CreateBgObject(&g_AdvObjectManager, kNewLayerSlot, kLayerBg, 0, mode, value);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

bool IsLayerSlot(u32 slot) {
  if (slot >= kBgLayerFirst && slot <= kBgLayerLast) return true;
  TraceLog(LW_HERE, kTraceError, u"error");
  return false;
}

}  // namespace

HRESULT CreateBgImageLayer(u32 imageNumber) { return NewLayer(kBgImage, imageNumber); }

HRESULT CreateBgColorLayer(u32 colour) { return NewLayer(kBgColor, colour); }

HRESULT CreateBgLayerFromTexture(CTexture* texture, const Size* size) {
  if (!texture || !texture->DeviceTexture()) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const i32 edge = static_cast<i32>(texture->Size());
  const Size s = size ? *size : Size{edge, edge};
  // Each side must fit in 16 bits to be packed below: 640 by 480 becomes 0x01E00280, while a width
  // of 65536 would spill into the height.
  if (s.cx <= 0 || s.cy <= 0 || s.cx > kMaxCanvasSide || s.cy > kMaxCanvasSide) {
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  }
  if (HRESULT h = NewLayer(kBgCanvas, static_cast<u32>(s.cx) | static_cast<u32>(s.cy) << 16); Failed(h)) return h;
  CObject* object = g_AdvObjectManager.FindObject(kNewLayerSlot);
  CTexture* base = object ? object->GetBaseTexture(nullptr) : nullptr;
  if (!base) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  const Rect source{0, 0, s.cx, s.cy};
  if (HRESULT h = CopyTextureToTexture(base->DeviceTexture(), 0, 0, texture->DeviceTexture(), &source); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

CObject* GetBgLayerObject(u32 slot) { return IsLayerSlot(slot) ? g_AdvObjectManager.FindObject(slot) : nullptr; }

// sizeOut is left untouched when a bad slot or index makes the answer null.
CTexture* GetBgLayerTexture(u32 slot, u32 index, Size* sizeOut) {
  CObject* object = GetBgLayerObject(slot);
  if (!object || index != 0) return nullptr;
  return object->GetBaseTexture(sizeOut);
}

bool DeleteBgLayer(u32 slot) { return IsLayerSlot(slot) && DeleteBgObject(&g_AdvObjectManager, slot); }

bool DeleteAllBgLayers() { return DeleteAllBgObjects(&g_AdvObjectManager); }

// For example, 2 to 5 passes, while 5 to 2 and 0 to 5 are refused.
HRESULT CheckIndexRange(u32, u32 first, u32 last) {
  return first != 0 && last >= first ? hr::Ok : hr::InvalidArg;
}
