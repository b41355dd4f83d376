#pragma once
// Pixel filters of a scene object. They share one parameter layout (opacity,
// blend mode, filter data); only the colour filter touches pixels: it fills
// the whole canvas with one colour, which makes a plain colour layer (the
// colour backgrounds). The negative and brightness filters carry and save
// their parameters and change nothing.
#include "Common/AdvObject/Module.h"

namespace AdvObject {

struct FilterParams {
  u16 opacity = 0;
  u8 blend = 0;
  u8 pad = 0;
};
struct NegativeFilterParams : FilterParams {};
struct BrightnessFilterParams : FilterParams {
  i16 brightness = 0;
};
struct ColorFilterParams : FilterParams {
  u8 rgbx[4] = {};  // red, green, blue, one more byte
};
static_assert(sizeof(NegativeFilterParams) == 4 && sizeof(BrightnessFilterParams) == 6 &&
              sizeof(ColorFilterParams) == 8);

// The saved bytes: opacity (2), blend mode (1), then the filter data (0, 2, 4).
template <class P, u8 kType>
class CModule_Filter : public CModule {
 public:
  static constexpr u32 kDataBytes = sizeof(P) - sizeof(FilterParams);

  u32 GetParamSize() override { return 3 + kDataBytes; }
  HRESULT ReadParams(const u8** cursor, u32* remaining, u16* crc) override;
  HRESULT WriteParams(u8** cursor, u32* remaining, u16* crc) override;
  HRESULT Start() override { return hr::Ok; }
  u8 GetType() override { return kType; }
  u32 GetAttributes() override { return kModuleAttrNoDirtyRect; }
  int GetDirtyRect(Rect*) override { return kDirtyRectWhole; }
  bool SetParams(const void* block, u32 size) override;
  bool GetParams(void* block, u32 size) override;
  bool Update(u32) override { return true; }

  const P& Params() const { return params_; }

 protected:
  P params_{};
};

class CModule_Filter_Negative : public CModule_Filter<NegativeFilterParams, kModuleFilterNegative> {
 public:
  bool Describe(char16_t* text) override;
  const char16_t* GetName() override { return u"Filter-Negative"; }
};

class CModule_Filter_Brightness : public CModule_Filter<BrightnessFilterParams, kModuleFilterBrightness> {
 public:
  bool Describe(char16_t* text) override;
  const char16_t* GetName() override { return u"Filter-Brightness"; }
};

class CModule_Filter_Color : public CModule_Filter<ColorFilterParams, kModuleFilterColor> {
 public:
  bool Describe(char16_t* text) override;
  const char16_t* GetName() override { return u"Filter-Color"; }
  // Fills every tile of the canvas; the image rectangle and the dirty list
  // do not narrow it.
  bool Apply(CDividedTexture* canvas, void* context, const Rect* imageRect, const DirtyList* dirty) override;
};

// Saved parameter bytes of a filter (3, 5 or 7) into `out`; with `count` only
// the number of filter-data bytes the builder takes (0, 2 or 3).
void MakeNegativeFilterParams(u8* out, const void* data, u16 opacity, u8 blend, u32* count);
void MakeBrightnessFilterParams(u8* out, const void* data, u16 opacity, u8 blend, u32* count);
// `data` holds red, green and blue; the colour becomes red | green << 8 | blue << 16.
void MakeColorFilterParams(u8* out, const void* data, u16 opacity, u8 blend, u32* count);

}  // namespace AdvObject
