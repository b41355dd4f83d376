#pragma once
// A named carrier of modules without a task and without an image, found by
// its key (the object-id field) by the preset module.
#include "Common/AdvObject/Object.h"

namespace AdvObject {

class CPresetModuleSet : public CObject {
 public:
  CPresetModuleSet();
  u32 GetKey() const { return GetId(); }
  CModule* AddModule(u32 slot, CModule* module);
  CModule* FindModule(u32 slot) const { return CObject::FindModule(slot); }
  bool RemoveModule(CModule* module) { return CObject::RemoveModule(module); }
  bool DeleteModule(CModule* module) { return CObject::DeleteModule(module); }
  bool DeleteModuleBySlot(u32 slot) { return CObject::DeleteModuleBySlot(slot); }
  void DeleteAllModules() { CObject::DeleteAllModules(); }
  void MarkDirty() { CObject::MarkDirty(nullptr); }
  bool IsDirty() const { return CObject::IsDirty(); }
  bool Apply(CDividedTexture* canvas, void* context, const Rect* imageRect, const DirtyList* dirty);
};

}  // namespace AdvObject
