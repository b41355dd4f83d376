/*
 * Restricts a module carrier to modules of type 100 and up, and marks it dirty when one is added.
 * Applying it passes the canvas and dirty list to the first module in apply order, then clears the
 * pixel-change flag.
 */
#include "Common/AdvObject/PresetModuleSet.h"

#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvObject {

CPresetModuleSet::CPresetModuleSet() { SetName(u"PresetModuleSet"); }

CModule* CPresetModuleSet::AddModule(u32 slot, CModule* module) {
  // Only pixel modules can be carried by a preset.
  if (module == nullptr || module->GetType() < 100) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  CModule* added = CObject::AddModule(slot, module);
  if (added != nullptr) MarkDirty();
  return added;
}

bool CPresetModuleSet::Apply(CDividedTexture* canvas, void* context, const Rect* imageRect, const DirtyList* dirty) {
  if (!ModulesByApply().empty()) ModulesByApply().front()->Apply(canvas, context, imageRect, dirty);
  ClearRuntimeFlags(kRtPixelsChanged);
  return true;
}

}  // namespace AdvObject
