/*
 * Keeps a preset's key and resolves it to a set through the owner's manager. Only the key is
 * saved; Start and every Update look the set up again, so a pointer found earlier is replaced by
 * the current answer, and a new key takes effect at the next lookup.
 */
#include "Common/SoundControl/Module/SndModulePreset.h"

#include <new>

#include "Common/SoundControl/SndManager.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

namespace AdvSound {

HRESULT CSndModule_Preset::LoadState(SndReadCursor& c, u16* crc) {
  if (!SndGetU32(c, &key_, crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

HRESULT CSndModule_Preset::SaveState(SndWriteCursor& c, u16* crc) {
  if (!SndPutU32(c, key_, crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

// Succeeds whenever there is a manager, even if FindPreset gives null: a missing preset is no
// error and shows as "not found" in Describe. Without an owner or manager preset_ keeps its last
// value.
bool CSndModule_Preset::LookUp() {
  CSndObject* owner = Owner();
  CSndManager* manager = owner ? owner->GetManager() : nullptr;
  if (!manager) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  preset_ = manager->FindPreset(key_);
  return true;
}

HRESULT CSndModule_Preset::Start() { return LookUp() ? hr::Ok : hr::NotReady; }

bool CSndModule_Preset::Update(u32) { return LookUp(); }

bool CSndModule_Preset::Describe(char16_t* out) {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  plat::Format(out, 256, u"Preset=%u(%s)", key_, preset_ ? u"exist" : u"not found");
  return true;
}

bool CSndModule_Preset::SetPresetKey(const u32* key) {
  if (!key) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  key_ = *key;
  return true;
}

bool CSndModule_Preset::GetPresetKey(u32* out) const {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *out = key_;
  return true;
}

CSndModule* CSndModule_Preset::Factory(CSndModule* module) {
  if (module) {
    delete module;
    return nullptr;
  }
  return new (std::nothrow) CSndModule_Preset();
}

}  // namespace AdvSound
