/*
 * Stores, describes and saves the parameters of the pixel filters, and fills the canvas for the
 * colour filter. The template holds the shared reading, writing and copying; the free builders
 * produce the same packed bytes that ReadParams takes, without needing a module.
 */
#include "Common/AdvObject/Module/FilterModules.h"

#include <cstring>

#include "Common/AdvObject/Module/ModuleSupport.h"
#include "Common/DirectGraphics/DividedTexture.h"
#include "PixelOps/BlendBlit.h"
#include "platform/base/Format.h"

namespace AdvObject {

template <class P, u8 kType>
HRESULT CModule_Filter<P, kType>::ReadParams(const u8** cursor, u32* remaining, u16* crc) {
  // The filter data starts at offset 4 in memory but directly after the blend byte in the record,
  // because the pad byte is not saved. With no filter data the third block is left out of the
  // count.
  ByteBlock blocks[] = {{&params_.opacity, 2}, {&params_.blend, 1}, {reinterpret_cast<u8*>(&params_) + 4, kDataBytes}};
  return ReadModuleFields(LW_HERE, blocks, kDataBytes != 0 ? 3 : 2, cursor, remaining, crc);
}

template <class P, u8 kType>
HRESULT CModule_Filter<P, kType>::WriteParams(u8** cursor, u32* remaining, u16* crc) {
  ByteBlock blocks[] = {{&params_.opacity, 2}, {&params_.blend, 1}, {reinterpret_cast<u8*>(&params_) + 4, kDataBytes}};
  return WriteModuleFields(LW_HERE, blocks, kDataBytes != 0 ? 3 : 2, cursor, remaining, crc);
}

template <class P, u8 kType>
bool CModule_Filter<P, kType>::SetParams(const void* block, u32 size) {
  return CopyModuleRecord(LW_HERE, &params_, block, size, sizeof(P));
}

template <class P, u8 kType>
bool CModule_Filter<P, kType>::GetParams(void* block, u32 size) {
  return CopyModuleRecord(LW_HERE, block, &params_, size, sizeof(P));
}

// The template bodies are defined in this source file, so each filter type needs its instantiation
// here, or other sources that use it fail to link.
template class CModule_Filter<NegativeFilterParams, kModuleFilterNegative>;
template class CModule_Filter<BrightnessFilterParams, kModuleFilterBrightness>;
template class CModule_Filter<ColorFilterParams, kModuleFilterColor>;

bool CModule_Filter_Negative::Describe(char16_t* text) {
  if (text == nullptr) return false;
  plat::Format(text, kModuleDescribeUnits, u"Opacity=%u, Blend=%s", params_.opacity, BlendModeName(params_.blend));
  return true;
}

bool CModule_Filter_Brightness::Describe(char16_t* text) {
  if (text == nullptr) return false;
  plat::Format(text, kModuleDescribeUnits, u"Opacity=%u, Blend=%s, Brightness=%d", params_.opacity,
               BlendModeName(params_.blend), params_.brightness);
  return true;
}

bool CModule_Filter_Color::Describe(char16_t* text) {
  if (text == nullptr) return false;
  plat::Format(text, kModuleDescribeUnits, u"Opacity=%u, Blend=%s, R=%u, G=%u, B=%u", params_.opacity,
               BlendModeName(params_.blend), params_.rgbx[0], params_.rgbx[1], params_.rgbx[2]);
  return true;
}

// Red goes into the lowest byte: 255, 128, 0 gives 0x0080FF. A failed fill is only logged, and the
// answer stays true.
bool CModule_Filter_Color::Apply(CDividedTexture* canvas, void*, const Rect*, const DirtyList*) {
  if (canvas == nullptr) return true;
  const COLORREF colour = params_.rgbx[0] | params_.rgbx[1] << 8 | params_.rgbx[2] << 16;
  HRESULT h = canvas->Fill(colour, static_cast<u8>(params_.opacity));
  if (h < 0) LogHResultError(LW_HERE, h);
  return true;
}

namespace {

// Packs without the pad byte, so data begins at offset 3 and `out` needs 3 + dataBytes bytes.
void MakeFilterBytes(u8* out, const void* data, u32 dataBytes, u16 opacity, u8 blend) {
  std::memcpy(out, &opacity, 2);
  out[2] = blend;
  if (dataBytes != 0) std::memcpy(out + 3, data, dataBytes);
}

}  // namespace

// With `count` given, neither `out` nor `data` is touched, so both may be null in that query.
void MakeNegativeFilterParams(u8* out, const void*, u16 opacity, u8 blend, u32* count) {
  if (count != nullptr) {
    *count = 0;
    return;
  }
  MakeFilterBytes(out, nullptr, 0, opacity, blend);
}

void MakeBrightnessFilterParams(u8* out, const void* data, u16 opacity, u8 blend, u32* count) {
  if (count != nullptr) {
    *count = 2;
    return;
  }
  MakeFilterBytes(out, data, 2, opacity, blend);
}

// The caller supplies three bytes but four are stored, the last one zero, so `out` needs 7 bytes.
// For 10, 20, 30 the colour is 0x1E140A.
void MakeColorFilterParams(u8* out, const void* data, u16 opacity, u8 blend, u32* count) {
  if (count != nullptr) {
    *count = 3;
    return;
  }
  const u8* rgb = static_cast<const u8*>(data);
  const u32 colour = rgb[0] | rgb[1] << 8 | rgb[2] << 16;
  MakeFilterBytes(out, &colour, 4, opacity, blend);
}

}  // namespace AdvObject
