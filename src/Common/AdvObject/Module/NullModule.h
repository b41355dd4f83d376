#pragma once
// The module that does nothing: every question gets its neutral answer and
// its saved record carries no parameter bytes.
#include "Common/AdvObject/Module.h"

namespace AdvObject {

class CModule_Null : public CModule {
 public:
  u32 GetParamSize() override { return 0; }
  HRESULT ReadParams(const u8**, u32*, u16*) override { return hr::Ok; }
  HRESULT WriteParams(u8**, u32*, u16*) override { return hr::Ok; }
  HRESULT Start() override { return hr::Ok; }
  bool Describe(char16_t*) override { return true; }
  u8 GetType() override { return kModuleNull; }
  const char16_t* GetName() override { return u"null"; }
  u32 GetAttributes() override { return 0; }
  int GetDirtyRect(Rect*) override { return kDirtyRectNone; }
  bool SetParams(const void*, u32) override { return true; }
  bool GetParams(void*, u32) override { return true; }
};

}  // namespace AdvObject
