/*
 * Draws through another module set instead of drawing anything itself: the saved state is one
 * 4-byte key, which the owner's manager resolves to a set. The look-up is repeated in Start,
 * Update and Apply, so a set that was replaced or removed is not reached through an old pointer.
 * The last result stays in cached_, which lets Update notice a disappearance and gives Describe
 * its answer.
 */
#include "Common/AdvObject/Module/PresetModule.h"

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Module/ModuleSupport.h"
#include "platform/base/Format.h"

namespace AdvObject {

HRESULT CModule_Preset::ReadParams(const u8** cursor, u32* remaining, u16* crc) {
  ByteBlock blocks[] = {{&key_, 4}};
  return ReadModuleFields(LW_HERE, blocks, 1, cursor, remaining, crc);
}

HRESULT CModule_Preset::WriteParams(u8** cursor, u32* remaining, u16* crc) {
  ByteBlock blocks[] = {{&key_, 4}};
  return WriteModuleFields(LW_HERE, blocks, 1, cursor, remaining, crc);
}

CPresetModuleSet* CModule_Preset::GetPresetSetOfModule() const {
  CManager* manager = owner_ != nullptr ? owner_->GetManager() : nullptr;
  return manager != nullptr ? manager->FindPresetSet(key_) : nullptr;
}

HRESULT CModule_Preset::Start() {
  if (owner_ == nullptr || owner_->GetManager() == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  cached_ = GetPresetSetOfModule();
  owner_->MarkDirty(nullptr);
  return hr::Ok;
}

bool CModule_Preset::Describe(char16_t* text) {
  if (text == nullptr) return false;
  plat::Format(text, kModuleDescribeUnits, u"Preset=%u(%s)", key_, cached_ != nullptr ? u"exist" : u"not found");
  return true;
}

// Works on a fresh look-up, not on cached_. A missing or empty set leaves the no-dirty-rectangle
// bit on; a single module without that bit turns it off.
u32 CModule_Preset::GetAttributes() {
  CPresetModuleSet* set = GetPresetSetOfModule();
  u32 attributes = kModuleAttrNoDirtyRect;
  if (set == nullptr) return attributes;
  // Only a set whose every module reports no dirty rectangle lets the
  // preset skip the question; "not savable" stays with the set.
  for (CModule* m : set->ModulesBySlot()) {
    const u32 a = m->GetAttributes();
    if ((a & kModuleAttrNoDirtyRect) == 0) attributes &= ~kModuleAttrNoDirtyRect;
    if (a & 1) attributes |= 1;
  }
  return attributes;
}

int CModule_Preset::GetDirtyRect(Rect*) {
  return GetPresetSetOfModule() != nullptr ? kDirtyRectWhole : kDirtyRectNone;
}

bool CModule_Preset::SetParams(const void* block, u32 size) { return CopyModuleRecord(LW_HERE, &key_, block, size, 4); }

bool CModule_Preset::GetParams(void* block, u32 size) { return CopyModuleRecord(LW_HERE, block, &key_, size, 4); }

bool CModule_Preset::Apply(CDividedTexture* canvas, void* context, const Rect* imageRect, const DirtyList* dirty) {
  if (owner_ == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  cached_ = GetPresetSetOfModule();
  // A missing set is no failure: the canvas stays as it is and the result is true.
  return cached_ != nullptr ? cached_->Apply(canvas, context, imageRect, dirty) : true;
}

bool CModule_Preset::Update(u32) {
  if (owner_ == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The old pointer must be kept before the new look-up. It is only compared with null: a set that
  // was there and is gone needs one more composition to take its picture away.
  CPresetModuleSet* before = cached_;
  cached_ = GetPresetSetOfModule();
  if ((cached_ != nullptr && cached_->IsDirty()) || (cached_ == nullptr && before != nullptr)) owner_->MarkDirty(nullptr);
  return true;
}

}  // namespace AdvObject
