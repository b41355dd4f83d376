/*
 * Plays one sound through its own player and carries modules that run along with it. Setters store
 * values; Play combines them with the type's volume, has the manager open the sound id into
 * player_, and starts it. The object's task calls Step, which ends the task once the sound is over
 * and runs the modules; the release procedure then lets the manager delete the object. The playing
 * flag records that the sound is wanted, apart from whether the player is sounding, so a muted
 * object can start later. Records are written and read as a header followed by the modules.
 */
#include "Common/SoundControl/SndObject.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "Common/FaultNotice.h"
#include "Common/MainWindow.h"
#include "Common/SoundControl/Module/SndModule.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

namespace AdvSound {

namespace {
constexpr u8 kObjcTag[4] = {'O', 'B', 'J', 'C'};
constexpr u8 kOModTag[4] = {'O', 'M', 'o', 'd'};
// The highest type id ReadModules will pass on to the manager's factories.
constexpr u8 kMaxModuleType = 100;

// After the last module whose value is not above v (equal values keep
// their insertion order).
void InsertOrdered(std::vector<CSndModule*>& list, CSndModule* m, u32 (CSndModule::*value)() const) {
  const u32 v = (m->*value)();
  auto at = std::find_if(list.begin(), list.end(), [&](CSndModule* x) { return (x->*value)() > v; });
  list.insert(at, m);
}

bool Remove(std::vector<CSndModule*>& list, CSndModule* m) {
  auto at = std::find(list.begin(), list.end(), m);
  if (at == list.end()) return false;
  list.erase(at);
  return true;
}
}  // namespace

void ShowSoundObjectMessage(const char16_t* text, void*) {
  // The text goes in as an argument and not as the format, so a percent sign in a file name is
  // printed as it is.
  TraceLog(LW_HERE, kTraceError, u"%s", text);
  AppMessageBox(nullptr, mb::IconInformation, kMainWindowTitle, u"%s", text);
}

CSndObject::CSndObject() = default;

// DestroySoundObject detaches the task before it deletes, so the task branch serves a plain delete
// of an object that still has one.
CSndObject::~CSndObject() {
  if (task_) {
    // Deleted while its task lives: the task goes without touching it again.
    task_->SetReleaseProc(&TaskReleaseNothing);
    task_->SetWork(nullptr);
    TaskKill(task_);
  }
  DestroyAllModules();
  player_.Stop(true);
  player_.Free();
}

// The stop is needed for the new id to take effect: Play returns early while the player is
// sounding and would leave the old sound running.
void CSndObject::SetSoundId(u32 id) {
  flags_ &= ~kSndFlagPlaying;
  player_.Stop(true);
  soundId_ = id;
}

// Nothing is recalculated here; the next Play reads the new class through UpdateVolume.
void CSndObject::SetVolumeClass(u32 n) {
  flags_ &= ~kSndFlagPlaying;
  player_.Stop(true);
  volumeClass_ = n;
}

// The player takes the loop setting when it starts, so the sound is stopped and freed, and the
// next Play opens it again with the new flag.
void CSndObject::SetLoop(bool loop) {
  flags_ &= ~kSndFlagPlaying;
  player_.Stop(true);
  player_.Free();
  flags_ = loop ? flags_ | kSndFlagLoop : flags_ & ~kSndFlagLoop;
}

void CSndObject::SetKeep(bool keep) { flags_ = keep ? flags_ | kSndFlagKeep : flags_ & ~kSndFlagKeep; }

// The clamped value is stored even when the result is false, which means there is no manager to
// ask for the type's volume.
bool CSndObject::SetVolume(i32 v) {
  volume_ = std::clamp(v, 0, kSndVolumeFull);
  return UpdateVolume();
}

bool CSndObject::SetPan(i32 pan) {
  pan_ = pan;
  if (IsPlaying()) player_.SetPan(pan);
  return true;
}

bool CSndObject::UpdateVolume() {
  if (!manager_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const i32 v = manager_->GetTypeVolume(GetType(), volumeClass_);
  // The type's volume runs from 0 to 255 and the shift divides by 256, so the product is rounded
  // down: 255 * 64 = 16320, and 16320 >> 8 = 63. VolumeToMillibel then turns this into the
  // player's unit.
  millibels_ = VolumeToMillibel((v * volume_) >> 8);
  if (IsPlaying()) player_.SetVolume(millibels_);
  return true;
}

HRESULT CSndObject::OpenSound() {
  if (soundId_ == kSndNoSound) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrSndInvalidData;
  }
  if (!manager_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  char16_t name[kSndDescribingChars] = {};
  const HRESULT h = manager_->OpenSound(soundId_, &player_, name, &openFault_);
  // Kept on failure as well, because Play names the sound in its error message.
  describingName_ = name;
  return h;
}

HRESULT CSndObject::Play() {
  if (soundId_ == kSndNoSound) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrSndInvalidData;
  }
  // Set before the silence test, so an object of a muted type still counts as playing and
  // ResumeAll can start it once the type is heard again.
  flags_ |= kSndFlagPlaying;
  UpdateVolume();
  player_.SetVolume(millibels_);
  player_.SetPan(pan_);
  // A missing manager counts as silence, so the code below can use manager_ without another test.
  if (!manager_ || manager_->IsTypeSilenced(GetType())) {
    if (player_.IsPlaying()) player_.Stop(false);
    return hr::Ok;
  }
  // Play on a sounding object does no more than refresh volume and pan; it does not restart the
  // sound.
  if (player_.IsPlaying()) return hr::Ok;
  player_.Stop(true);
  HRESULT h = OpenSound();
  std::u16string told;
  if (Failed(h)) {
    told = plat::FormatString(u"ファイル \"%s\" を開けませんでした。\n", describingName_.c_str());
  } else {
    // The player has just been opened with another sound, so volume and pan are set again before
    // it starts.
    player_.SetVolume(millibels_);
    player_.SetPan(pan_);
    h = player_.Play(IsLoop());
    if (Succeeded(h)) return hr::Ok;
    told = plat::FormatString(u"ファイル \"%s\" の再生を開始できませんでした。\n", describingName_.c_str());
  }
  LogHResultError(LW_HERE, h);
  const std::u16string muting = plat::FormatString(u"%s をミュートにします。", manager_->GetTypeName(GetType()));
  if (openFault_.failure.Fault()) {
    // A file the bank could not load is told once in a run, for its pack
    // (whichever of its entries failed, and whatever else of the game failed
    // on it): what ails it, and that the type goes silent.
    const FaultNotice notice{u"ファイルの再生を開始できませんでした。", muting.c_str(), mb::IconInformation};
    TellFaultOnce(notice, openFault_.failure, openFault_.pack);
  } else {
    PrintMessage(u"%s%s", told.c_str(), muting.c_str());
  }
  // Muting the whole type makes later Play calls for it return at the silence test and not repeat
  // the message. hr::False is a success code, so ResumeAll and Reload don't take this for a
  // failure.
  manager_->SetTypeMute(GetType(), true);
  return hr::False;
}

HRESULT CSndObject::Stop(bool wait) {
  // With the flag cleared, the next Step ends the task unless the keep flag is set and the sound
  // loops.
  flags_ &= ~kSndFlagPlaying;
  player_.Stop(wait);
  return hr::Ok;
}

HRESULT CSndObject::Reload() {
  // Modules start in key order from a copy of the list, so a change to byKey_ does not upset the
  // loop. The first failure ends the reload before any sound is started.
  for (CSndModule* m : std::vector<CSndModule*>(byKey_)) {
    const HRESULT h = m->Start();
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  // A one-shot sound is not started over. A failed Play is logged, and the reload still counts as
  // successful.
  if (IsLoop() && IsPlaying()) {
    const HRESULT h = Play();
    if (Failed(h)) LogHResultError(LW_HERE, h);
  }
  return hr::Ok;
}

void CSndObject::FreePlayer() {
  flags_ &= ~kSndFlagPlaying;
  player_.Stop(true);
  player_.Free();
}

void CSndObject::Rewind() {
  flags_ &= ~kSndFlagPlaying;
  player_.Stop(true);
  player_.SetPlayPosition(0);
}

// Volume becomes 0 and the sound id none, so Play refuses until SetSoundId is called, and the
// sound is silent until SetVolume. The loop and keep flags stay as they are.
void CSndObject::ResetPlayback() {
  flags_ &= ~kSndFlagPlaying;
  player_.Stop(true);
  volumeClass_ = 0;
  volume_ = 0;
  pan_ = 0;
  soundId_ = kSndNoSound;
}

bool CSndObject::IsTypeSilenced() const { return !manager_ || manager_->IsTypeSilenced(GetType()); }

i32 CSndObject::GetPlayPosition() {
  u32 frame = 0;
  // -1 stands for a position the player could not give, which keeps it apart from frame 0.
  return Failed(player_.GetPlayPosition(&frame)) ? -1 : static_cast<i32>(frame);
}

i32 CSndObject::GetLength() {
  u32 frames = 0;
  return Failed(player_.GetLength(&frames)) ? -1 : static_cast<i32>(frames);
}

// Can be called again: an object that has a task just gets it renamed. A new task carries this
// object as its work pointer, which the move and release procedures cast back.
HRESULT CSndObject::CreateTask(const char16_t* name) {
  if (task_) {
    task_->SetName(name);
    return hr::Ok;
  }
  if (!CreateTaskInCell(&task_, 0, name)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  task_->SetWork(this);
  task_->SetReleaseProc(&SoundObjectReleaseProc);
  task_->SetMainProc(&SoundObjectMoveProc, nullptr);
  TaskSetPersistent(task_);
  task_->SetMovePriority(kSndObjectMovePriority);
  task_->SetDrawPriority(0);
  return hr::Ok;
}

// False means there was no task to end. The object itself is deleted later, when the task's
// release procedure runs.
bool CSndObject::EndTask() {
  if (!task_) return false;
  TaskEnd(task_);
  return true;
}

void CSndObject::Step(u32 elapsedMs) {
  // A one-shot sound that has played out, or an object that was stopped,
  // ends here; a looping object survives a silent player (its type muted).
  if (!(flags_ & (kSndFlagPlaying | kSndFlagKeep))) {
    EndTask();
  } else if (!player_.IsPlaying() && !IsLoop()) {
    EndTask();
  }
  // The modules run in the same step that ended the task, so the object must still exist after
  // EndTask returns.
  RunModules(elapsedMs);
}

TaskResult SoundObjectMoveProc(CTaskInfo* task) {
  auto* object = static_cast<CSndObject*>(task->Work());
  // The work pointer is null once DestroySoundObject has let go of the task, and there is nothing
  // to step then.
  if (object) object->Step(g_FrameTimer.cappedElapsed);
  return TASK_CONTINUE;
}

TaskResult SoundObjectReleaseProc(CTaskInfo* task) {
  auto* object = static_cast<CSndObject*>(task->Work());
  CSndManager* manager = object ? object->GetManager() : nullptr;
  // The task is on its way out: the object must not kill it again.
  if (object) object->ForgetTask();
  task->ForgetCell();
  // DestroySoundObject finds no task on the object now, so it unlinks and deletes it without
  // another kill. An object missing from its manager's list is not deleted here and gives
  // TASK_ERROR.
  if (manager && manager->DeleteIfOwned(object)) {
    task->SetWork(nullptr);
    return TASK_CONTINUE;
  }
  TraceLog(LW_HERE, kTraceError, u"error");
  return TASK_ERROR;
}

// A one-shot sound without the keep flag is left out of a saved state, and so is a sound with a
// module that is going to end it.
bool CSndObject::IsSaved() {
  if (!(flags_ & (kSndFlagLoop | kSndFlagKeep))) return false;
  for (CSndModule* m : byKey_) {
    if (m->EndsSound()) return false;
  }
  return true;
}

// On success the object owns the module and holds it in both lists. On null, a key already in use
// or a module already present it returns null, and the module stays with the caller.
CSndModule* CSndObject::AddModule(u32 key, CSndModule* module) {
  if (!module || FindModule(key) ||
      std::find(byOrder_.begin(), byOrder_.end(), module) != byOrder_.end()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // The key is set before the insertion because InsertOrdered reads it back to find the place.
  module->SetKey(key);
  InsertOrdered(byKey_, module, &CSndModule::Key);
  InsertOrdered(byOrder_, module, &CSndModule::Order);
  module->SetOwner(this);
  return module;
}

CSndModule* CSndObject::AddEffectModule(u32 key, CSndModule* module) {
  // Type ids below kSndModuleFade, such as the null module's 0, are not accepted as effects.
  if (!module || module->GetTypeId() < kSndModuleFade) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  return AddModule(key, module);
}

CSndModule* CSndObject::FindModule(u32 key) const {
  for (CSndModule* m : byKey_) {
    if (m->Key() == key) return m;
  }
  return nullptr;
}

// Takes the module out of both lists without destroying it; the caller owns it afterwards. A
// module of another object is refused.
bool CSndObject::DetachModule(CSndModule* module) {
  if (!module || !Remove(byKey_, module)) return false;
  Remove(byOrder_, module);
  module->SetOwner(nullptr);
  return true;
}

bool CSndObject::DestroyModule(CSndModule* module) {
  if (!DetachModule(module)) return false;
  CSndModule::Destroy(module);
  return true;
}

bool CSndObject::DestroyModuleByKey(u32 key) { return DestroyModule(FindModule(key)); }

void CSndObject::DestroyAllModules() {
  // Both lists are emptied and the owner cleared before the modules are destroyed, so none of them
  // can be found through this object while it goes.
  byKey_.clear();
  std::vector<CSndModule*> all;
  all.swap(byOrder_);
  for (CSndModule* m : all) {
    m->SetOwner(nullptr);
    CSndModule::Destroy(m);
  }
}

void CSndObject::RunModules(u32 elapsedMs) {
  // A module may be destroyed during the walk: walk a copy.
  const std::vector<CSndModule*> order = byOrder_;
  for (CSndModule* m : order) {
    // The copy may hold a module that an earlier Update destroyed, so its pointer is compared with
    // the current list before it is used.
    if (std::find(byOrder_.begin(), byOrder_.end(), m) == byOrder_.end()) continue;
    m->Update(elapsedMs);
    if (m->IsFinished()) DestroyModule(m);
  }
}

// WriteStateBody sizes its buffer from this sum. A module that reports less than it writes would
// make the cursor run out.
u32 CSndObject::GetRecordSize() {
  u32 n = kSndObjectHeaderBytes;
  for (CSndModule* m : byKey_) n += kSndModuleHeaderBytes + static_cast<u32>(m->GetRecordSize());
  return n;
}

HRESULT CSndObject::WriteHeader(SndWriteCursor& c) {
  u16 crc = 0;
  if (!SndPut(c, kObjcTag, 4, &crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  if (c.remaining < 88) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrSndInvalidData;
  }
  u8 name[kSndObjectNameChars * 2] = {};
  // Longer names are cut. A name that fills the field has no terminator, and ReadHeader stops at
  // the field's end in that case.
  const size_t n = std::min<size_t>(name_.size(), kSndObjectNameChars);
  for (size_t i = 0; i < n; ++i) {
    name[2 * i] = static_cast<u8>(name_[i]);
    name[2 * i + 1] = static_cast<u8>(name_[i] >> 8);
  }
  // A negative pan is stored as its 32-bit pattern, -100 as 0xFFFFFF9C, and ReadHeader casts it
  // back.
  const u32 values[6] = {id_, flags_, soundId_, volumeClass_, static_cast<u32>(volume_), static_cast<u32>(pan_)};
  bool ok = true;
  for (u32 v : values) ok = ok && SndPutU32(c, v, &crc);
  ok = ok && SndPut(c, name, sizeof name, &crc) && SndPutU32(c, ModuleCount(), &crc) && SndPutCrc(c, crc);
  if (!ok) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

HRESULT CSndObject::WriteModules(SndWriteCursor& c) {
  if (!manager_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  for (CSndModule* m : byKey_) {
    // The CRC restarts for each module and covers tag and type. The module's own state follows the
    // CRC field and is left to the module.
    u16 crc = 0;
    const u8 type = m->GetTypeId();
    if (!SndPut(c, kOModTag, 4, &crc) || !SndPut(c, &type, 1, &crc) || !SndPutCrc(c, crc)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Fail;
    }
    const HRESULT h = m->WriteState(c);
    if (Failed(h)) return h;
  }
  return hr::Ok;
}

// Checks the CRC of the whole header before it takes a value from it. On failure neither the
// object nor the cursor has changed. Success is reported as hr::False, so callers must test with
// Failed and not compare with hr::Ok.
HRESULT CSndObject::ReadHeader(SndReadCursor& c, u32* modules) {
  if (c.remaining < kSndObjectHeaderBytes) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrSndInvalidData;
  }
  u16 crc = 0;
  Crc16(c.pos, kSndObjectHeaderBytes, &crc);
  if (!Crc16Checks(crc) || std::memcmp(c.pos, kObjcTag, 4) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  // A second cursor walks the fields, and c moves on once the whole header has been taken. The CRC
  // is already done, so these reads pass null for it.
  SndReadCursor r{c.pos + 4, kSndObjectHeaderBytes - 4};
  u32 values[6];
  for (u32& v : values) SndGetU32(r, &v, nullptr);
  // The volume is multiplied by the type's volume in 32 bits: a value its
  // setter would not take is broken data, not something to play.
  if (values[4] > static_cast<u32>(kSndVolumeFull)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  id_ = values[0];
  flags_ = values[1];
  soundId_ = values[2];
  volumeClass_ = values[3];
  volume_ = static_cast<i32>(values[4]);
  pan_ = static_cast<i32>(values[5]);
  name_.clear();
  for (u32 i = 0; i < kSndObjectNameChars; ++i) {
    const char16_t ch = static_cast<char16_t>(r.pos[2 * i] | r.pos[2 * i + 1] << 8);
    if (!ch) break;
    name_.push_back(ch);
  }
  r.pos += kSndObjectNameChars * 2;
  r.remaining -= kSndObjectNameChars * 2;
  u32 count = 0;
  SndGetU32(r, &count, nullptr);
  if (modules) *modules = count;
  c.pos += kSndObjectHeaderBytes;
  c.remaining -= kSndObjectHeaderBytes;
  return hr::False;
}

// Replaces the present modules with those that follow in the state. The count is not limited
// beforehand: a round needs at least 7 bytes for tag, type and CRC, so a count that is too large
// ends when the cursor runs dry. On an error the modules added so far stay with the object.
HRESULT CSndObject::ReadModules(SndReadCursor& c, u32 count) {
  if (!manager_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  DestroyAllModules();
  for (u32 i = 0; i < count; ++i) {
    u16 crc = 0;
    u8 tag[4];
    if (!SndGet(c, tag, 4, &crc)) return hr::Fail;
    if (std::memcmp(tag, kOModTag, 4) != 0) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return kHrBrokenData;
    }
    u8 type = 0;
    if (!SndGet(c, &type, 1, &crc)) return hr::Fail;
    if (type > kMaxModuleType) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return kHrBrokenData;
    }
    u8 field[2];
    if (!SndGet(c, field, 2, &crc)) return hr::Fail;
    if (!Crc16Checks(crc)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return kHrBrokenData;
    }
    // The type may be within range and still have no registered factory; that gives hr::Fail and
    // not broken data.
    CSndModule* m = manager_->CreateModule(type);
    if (!m) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Fail;
    }
    HRESULT h = m->ReadState(c);
    if (Failed(h)) {
      CSndModule::Destroy(m);
      return h;
    }
    // The key comes out of the module's own state, so ReadState has to run first. A repeated key
    // is refused, and as the object did not take the module, it is destroyed here.
    if (!AddModule(m->Key(), m)) {
      CSndModule::Destroy(m);
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Fail;
    }
  }
  return hr::Ok;
}

bool CSndObject::SetMessageCallback(SndMessageCallback callback, void* user) {
  // A null callback brings back the message box and drops the user pointer, which belonged to the
  // old callback.
  message_ = callback ? callback : &ShowSoundObjectMessage;
  messageUser_ = callback ? user : nullptr;
  return true;
}

void CSndObject::PrintMessage(const char16_t* format, ...) {
  char16_t text[kSndMessageChars];
  va_list args;
  va_start(args, format);
  plat::FormatV(text, kSndMessageChars, format, args);
  va_end(args);
  // text lives on this stack frame, so a callback that needs it later must copy it.
  message_(text, messageUser_);
}

}  // namespace AdvSound
