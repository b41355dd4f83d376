#pragma once
// Lets an object draw through a preset module set of its manager, found by
// key at every composition; the object's image is marked changed whenever
// the set changes or disappears. Made only by reading a saved state.
#include "Common/AdvObject/Module.h"

namespace AdvObject {

class CPresetModuleSet;

class CModule_Preset : public CModule {
 public:
  u32 GetParamSize() override { return 4; }
  HRESULT ReadParams(const u8** cursor, u32* remaining, u16* crc) override;
  HRESULT WriteParams(u8** cursor, u32* remaining, u16* crc) override;
  HRESULT Start() override;
  bool Describe(char16_t* text) override;
  u8 GetType() override { return kModulePreset; }
  const char16_t* GetName() override { return u"PresetModule"; }
  u32 GetAttributes() override;
  int GetDirtyRect(Rect* out) override;
  bool SetParams(const void* block, u32 size) override;
  bool GetParams(void* block, u32 size) override;
  bool Apply(CDividedTexture* canvas, void* context, const Rect* imageRect, const DirtyList* dirty) override;
  bool Update(u32 elapsed) override;

  u32 GetKey() const { return key_; }
  // The set of the key through the owner's manager, or null.
  CPresetModuleSet* GetPresetSetOfModule() const;

 private:
  u32 key_ = 0;
  CPresetModuleSet* cached_ = nullptr;  // the last look-up; not saved
};

}  // namespace AdvObject
