/*
 * Turns slot-based play, stop and volume commands into operations on the sound objects of a
 * manager. Commands build an object id from slot and type and act on g_SndManager, while the
 * object operations below them take the manager as an argument. Fades are modules stored under one
 * fixed key of the object, so an object has at most one fade, and the state queries look at that
 * same key to tell a fading sound from a steady one. The last part decides, for a popped sound
 * state, whether the live or the stored object stays.
 */
#include "Common/SoundControl/SoundCommand.h"

#include <algorithm>
#include <new>

#include "Common/SoundControl/Module/SndModuleFxFade.h"
#include "Common/SoundControl/SoundTypes.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

namespace AdvSound {

namespace {

// Logs a refusal but returns the code it was given, so a caller passing hr::Ok is logged as an
// error and still reports success.
HRESULT SoundCommandRefuse(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Passes the result through unchanged and logs only failures; hr::False, which a stop returns,
// goes through without a log entry.
HRESULT Traced(const SourcePos* where, HRESULT h) {
  if (Failed(h)) LogHResultError(where, h);
  return h;
}

// The slot number of an object (index + 1).
int SlotOf(const CSndObject* o) { return static_cast<int>(o->GetId() & 0xFFFFFF) + 1; }

// The result is a copy of the pointers, so callers that stop or fade objects do not walk the
// manager's own list while doing it. The objects still belong to the manager.
std::vector<CSndObject*> ObjectsOfType(CSndManager* manager, u32 type) {
  std::vector<CSndObject*> out;
  for (CSndObject* o : manager->Objects()) {
    if (o->GetType() == type) out.push_back(o);
  }
  return out;
}

// Steps 2 to 5 of a fade: a new fade module under key 1, fed its parameters
// and started (which sets the begin volume).
HRESULT AttachFade(CSndManager* manager, CSndObject* object, u32 timeMs, i32 target, bool stop) {
  // The old fade has to go first, because the new module takes the same key.
  object->DestroyModuleByKey(kSndFadeKey);
  CSndModule* fade = manager->CreateModule(kSndModuleFade);
  if (!fade) return SoundCommandRefuse(LW_HERE, hr::Fail);
  if (!object->AddModule(kSndFadeKey, fade)) {
    // The object did not take the module, so it must be destroyed here or it would leak.
    CSndModule::Destroy(fade);
    return SoundCommandRefuse(LW_HERE, hr::Fail);
  }
  // The fade begins at the object's present volume. An object at 200 told to fade out and stop
  // over 1000 ms gets begin 200, end 0, time 1000 and the stop flag.
  const SndFadeParameters p{object->GetVolume(), target, timeMs, stop ? kSndFadeStopAtEnd : 0u};
  HRESULT h = LoadFadeParameters(fade, p);
  if (Succeeded(h)) h = fade->Start();
  return Traced(LW_HERE, h);
}

}  // namespace

// Any slot makes an id (the stop of every object computes one from 0 or
// below): the subtraction is done on the unsigned value.
u32 MakeSoundSlotId(int slot, u32 type) { return ((static_cast<u32>(slot) - 1u) & 0xFFFFFF) | type << 24; }

// ---- Commands ----

HRESULT SoundCommand(int operation, int slot, u32 volumeClass, bool loop, u32 fadeMs, i32 volume, u32 type) {
  // Computed before the slot is checked; only the stop accepts a slot below 1, and there it leaves
  // this id unused and goes by type.
  const u32 id = MakeSoundSlotId(slot, type);
  switch (operation) {
    case kSoundOpStop: {
      const HRESULT h = slot >= 1 ? StopSoundObject(&g_SndManager, id, fadeMs)
                                  : StopSoundObjectsOfType(&g_SndManager, type, fadeMs);
      return Traced(LW_HERE, h);
    }
    case kSoundOpPlay:
      if (slot <= 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"sound : slot %d is not 1 or more", slot);
      // The id serves as both object id and sound id. Restart is false, so a sound that is already
      // playing is not stopped first.
      return Traced(LW_HERE, PlaySoundObject(&g_SndManager, id, id, volumeClass, fadeMs, volume, loop, false));
    case kSoundOpVolume: {
      if (slot <= 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"sound : slot %d is not 1 or more", slot);
      CSndObject* o = g_SndManager.FindObject(id);
      // Changing the volume of a slot without an object is not an error and creates nothing.
      if (!o) return hr::False;
      if (fadeMs > 0) {
        const HRESULT h = FadeSoundObject(&g_SndManager, o, fadeMs, volume, false);
        if (Failed(h)) return Traced(LW_HERE, h);
      } else if (!o->SetVolume(volume)) {
        return SoundCommandRefuse(LW_HERE, hr::Fail);
      }
      return hr::Ok;
    }
    default: return SoundCommandRefuse(LW_HERE, hr::InvalidArg);
  }
}

HRESULT BgmCommand(int operation, int slot, bool loop, u32 fadeMs, i32 volume) {
  return SoundCommand(operation, slot, 0, loop, fadeMs, volume, kSndTypeBgm);
}

HRESULT SeCommand(int operation, int slot, bool loop, u32 fadeMs, i32 volume) {
  return SoundCommand(operation, slot, 0, loop, fadeMs, volume, kSndTypeSe);
}

// The character number is passed as the volume class, where music and effects pass 0. Voices start
// at full volume, 256.
HRESULT VoiceCommand(int operation, int slot, u32 character, bool loop, u32 fadeMs) {
  return SoundCommand(operation, slot, character, loop, fadeMs, kSndVolumeFull, kSndTypeVoice);
}

// ---- Queries ----

int GetSoundState(int slot, u32 type, bool countFades) {
  if (slot < 0) return kSoundStateNone;
  if (slot >= 1) {
    CSndObject* o = g_SndManager.FindObject(MakeSoundSlotId(slot, type));
    if (!o) return kSoundStateNone;
    // The fade is checked before the playing flag, so with countFades an object with a fade module
    // reports fading whatever its flag says. Without countFades, a fade that does not end in a
    // stop falls through to the playing flag.
    if (HasSoundFade(&g_SndManager, o)) {
      if (countFades) return kSoundStateFading;
      if (IsStopFade(&g_SndManager, o)) return kSoundStateStopped;
    }
    return o->IsPlaying() ? kSoundStatePlaying : kSoundStateStopped;
  }
  // For slot 0 one sounding object is enough to answer playing. The answer is otherwise stopped,
  // even when the type has no objects, and fading is not reported here.
  for (CSndObject* o : ObjectsOfType(&g_SndManager, type)) {
    if (!o->IsPlaying()) continue;
    if (countFades || !(HasSoundFade(&g_SndManager, o) && IsStopFade(&g_SndManager, o))) return kSoundStatePlaying;
  }
  return kSoundStateStopped;
}

namespace {
// A fading sound still counts as playing.
bool Sounds(int state) { return state == kSoundStatePlaying || state == kSoundStateFading; }
}  // namespace

bool IsBgmPlaying(int slot) { return Sounds(GetSoundState(slot, kSndTypeBgm, true)); }
bool IsSePlaying(int slot) { return Sounds(GetSoundState(slot, kSndTypeSe, true)); }
bool IsVoicePlaying(int slot, bool countFades) { return Sounds(GetSoundState(slot, kSndTypeVoice, countFades)); }
bool IsBgmFading(int slot) { return GetSoundState(slot, kSndTypeBgm, true) == kSoundStateFading; }
bool IsSeFading(int slot) { return GetSoundState(slot, kSndTypeSe, true) == kSoundStateFading; }
bool IsVoiceFading(int slot) { return GetSoundState(slot, kSndTypeVoice, true) == kSoundStateFading; }

namespace {
// Every object of the type outside the kept slot (music beyond slot 16 too).
bool StopOthers(u32 type, int keptSlot, u32 fadeMs) {
  for (CSndObject* o : ObjectsOfType(&g_SndManager, type)) {
    // Slot numbers of objects start at 1, so a kept slot of 0 matches none and every object of the
    // type is stopped.
    if (SlotOf(o) == keptSlot) continue;
    const HRESULT h = StopSoundObject(&g_SndManager, o->GetId(), fadeMs);
    // The first failure ends the loop, leaving the remaining objects as they were.
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return false;
    }
  }
  return true;
}
}  // namespace

bool StopOtherBgm(int keptSlot, u32 fadeMs) { return StopOthers(kSndTypeBgm, keptSlot, fadeMs); }
bool StopOtherVoices(int keptSlot, u32 fadeMs) { return StopOthers(kSndTypeVoice, keptSlot, fadeMs); }

// ---- Object operations ----

HRESULT PlaySoundObject(CSndManager* manager, u32 objectId, u32 soundId, u32 volumeClass, u32 fadeMs, i32 volume,
                        bool loop, bool restart) {
  if (!manager) return SoundCommandRefuse(LW_HERE, hr::Ok);
  // Clamped as a signed value: -1 is silence, not full volume.
  const i32 v = std::clamp(volume, 0, kSndVolumeFull);
  CSndObject* o = manager->FindObject(objectId);
  if (o) {
    // Each setter runs only when its value differs, so repeating a play command with the same
    // settings leaves them untouched.
    if (o->GetSoundId() != soundId) o->SetSoundId(soundId);
    if (o->GetVolumeClass() != volumeClass) o->SetVolumeClass(volumeClass);
    if (o->IsLoop() != loop) o->SetLoop(loop);
    if (restart && o->IsPlaying()) o->Stop(true);
  } else {
    char16_t name[64];
    // The name joins the bank name of the type byte with the zero-based index: slot 5 gives a name
    // ending in "-4".
    plat::Format(name, 64, u"%s-%u", manager->GetBankName(objectId >> 24), objectId & 0xFFFFFF);
    o = manager->CreateObject(objectId, 0, name);
    if (!o) return SoundCommandRefuse(LW_HERE, hr::Ok);
    o->SetSoundId(soundId);
    o->SetVolumeClass(volumeClass);
    o->SetLoop(loop);
    // The volume starts at 0 so that a fade attached below rises from silence; without a fade the
    // requested volume replaces it.
    o->SetVolume(0);
    o->SetPan(0);
    const HRESULT h = o->Reload();
    if (Failed(h)) return Traced(LW_HERE, h);
  }
  if (fadeMs != 0) {
    // A new object fades in from 0, an existing one from its current volume.
    const HRESULT h = FadeSoundObject(manager, o, fadeMs, v, false);
    if (Failed(h)) return Traced(LW_HERE, h);
  } else {
    // A leftover fade is removed before the volume is set, or it could go on changing the volume
    // afterwards.
    o->DestroyModuleByKey(kSndFadeKey);
    o->SetVolume(v);
  }
  // Play comes last, when the volume or the begin volume of the fade is already in place, so the
  // sound does not start at a stale level.
  return o->Play();
}

HRESULT FadeSoundObject(CSndManager* manager, CSndObject* object, u32 timeMs, i32 target, bool stop) {
  if (!manager || !object) return SoundCommandRefuse(LW_HERE, hr::InvalidArg);
  if (timeMs == 0) {
    // No time to fade over: the target holds at once.
    object->DestroyModuleByKey(kSndFadeKey);
    object->SetVolume(target);
    if (stop) object->Stop(false);
    return hr::Ok;
  }
  return AttachFade(manager, object, timeMs, target, stop);
}

HRESULT StopSoundObject(CSndManager* manager, u32 objectId, u32 fadeMs) {
  if (!manager) return SoundCommandRefuse(LW_HERE, hr::Ok);
  CSndObject* o = manager->FindObject(objectId);
  if (!o) return hr::False;
  if (fadeMs != 0) {
    const HRESULT h = FadeSoundObject(manager, o, fadeMs, 0, true);
    if (Failed(h)) return h;
  } else {
    o->Stop(false);
  }
  return hr::False;
}

HRESULT StopSoundObjectsOfType(CSndManager* manager, u32 type, u32 fadeMs) {
  if (!manager) return SoundCommandRefuse(LW_HERE, hr::InvalidArg);
  for (CSndObject* o : ObjectsOfType(manager, type)) {
    if (fadeMs == 0) {
      o->Stop(false);
      continue;
    }
    // The time is known to be non-zero here, so the fade is attached directly, without the
    // immediate case of FadeSoundObject.
    const HRESULT h = AttachFade(manager, o, fadeMs, 0, true);
    if (Failed(h)) return h;
  }
  return hr::Ok;
}

bool HasSoundFade(CSndManager* manager, CSndObject* object) {
  if (!manager || !object) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return object->FindModule(kSndFadeKey) != nullptr;
}

bool IsStopFade(CSndManager* manager, CSndObject* object) {
  if (!manager || !object) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  CSndModule* fade = object->FindModule(kSndFadeKey);
  // An object without a fade gives false, the same as one whose fade leaves the sound running.
  return fade && fade->EndsSound();
}

bool AnySoundFadeRunning(CSndManager* manager) {
  if (!manager) return false;
  for (CSndObject* o : manager->Objects()) {
    if (o->FindModule(kSndFadeKey)) return true;
  }
  return false;
}

bool IsSoundTypeIdValid(bool flag, u32 type) {
  // A false flag fails the check whatever the type is.
  if (!flag || type > kSndTypeCgVoice) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

bool HasLoopFlag(CSndManager* manager, u32 objectId, bool flag) {
  CSndObject* o = manager ? manager->FindObject(objectId) : nullptr;
  // A missing object gives false for either value of flag, so false alone does not prove that the
  // loop flag differs.
  if (!o) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return o->IsLoop() == flag;
}

bool FadeSoundType(CSndManager* manager, u32 type, u32 timeMs, i32 target, bool stop) {
  // Unlike FadeSoundObject, a time of 0 is refused here instead of being applied at once.
  if (!manager || timeMs == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (CSndObject* o : ObjectsOfType(manager, type)) {
    // Fades attached before a failure stay in place. A type without objects returns true.
    if (Failed(FadeSoundObject(manager, o, timeMs, target, stop))) return false;
  }
  return true;
}

HRESULT FadeOutSoundObject(CSndManager* manager, CSndObject* object, u32 timeMs) {
  return FadeSoundObject(manager, object, timeMs, 0, true);
}

HRESULT FadeInSoundObject(CSndManager* manager, CSndObject* object, u32 timeMs) {
  return FadeSoundObject(manager, object, timeMs, kSndVolumeFull, false);
}

// ---- Merging a popped state ----

CSndObject* KeepOrFadeSound(CSndManager* manager, CSndObject* live, CSndObject* stored, bool keep, u32 fadeMs) {
  if (live) {
    // A failed fade is only logged, and the live object is returned all the same. With fadeMs 0 it
    // is silenced and stopped at once.
    if (!stored && !keep) Traced(LW_HERE, FadeSoundObject(manager, live, fadeMs, 0, true));
    return live;
  }
  if (!stored) return nullptr;
  // Restored from its saved volume up to full.
  Traced(LW_HERE, FadeSoundObject(manager, stored, fadeMs, kSndVolumeFull, false));
  return stored;
}

CSndObject* MergeStackedSound(CSndManager* manager, u32 kind, CSndObject* live, CSndObject* stored, uintptr_t user) {
  // This check must precede the type lookup below, which reads stored whenever live is null.
  if (!live && !stored) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // A pop leaves no preset module set.
  if (kind == kSndMergePreset) return nullptr;
  const auto* params = reinterpret_cast<const SoundPopParams*>(user);
  // Without parameters no flag is set, so no type is selected and the result is null.
  const u32 flags = params ? params->flags : 0;
  const u32 fade = params ? params->fadeMs : 0;
  const u32 type = live ? live->GetType() : stored->GetType();
  if (type == kSndTypeSe && (flags & (kSoundPopSe | kSoundPopBoth))) {
    // The type's own flags and the shared ones work alike: flags 0x22 or 0x44 keep a live effect
    // without fading it, while 0x02 fades it out if the stored state lacks it.
    return KeepOrFadeSound(manager, live, stored, (flags & (kSoundPopKeepSe | kSoundPopKeepBoth)) != 0, fade);
  }
  if (type == kSndTypeBgm && (flags & (kSoundPopBgm | kSoundPopBoth))) {
    return KeepOrFadeSound(manager, live, stored, (flags & (kSoundPopKeepBgm | kSoundPopKeepBoth)) != 0, fade);
  }
  // Voices are not merged: asking for them through the shared flag is logged, and the result is
  // null either way.
  if ((type == kSndTypeVoice || type == kSndTypeCgVoice) && (flags & kSoundPopBoth)) {
    TraceLog(LW_HERE, kTraceError, u"error");
  }
  return nullptr;
}

}  // namespace AdvSound
