/*
 * Keeps the sound objects and preset module sets, and looks up the banks, types and module
 * factories they depend on. An object's Play asks here whether its type is silenced; OpenSound
 * then splits the sound id and lets the bank's callback fill the object's player. Objects join the
 * list in AttachObject and leave it in Unlink, and both end a running GetFirstObject/GetNextObject
 * walk. Initialize must supply a controller before CreateObject or CreatePresetModuleSet will
 * work. The listed objects and sets belong to the manager, which deletes them in ClearContents.
 */
#include "Common/SoundControl/SndManager.h"

#include <algorithm>
#include <new>

#include "Common/SoundControl/Module/SndModuleFxFade.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "Lib/dx/DsBaseBuffer.h"
#include "platform/base/Format.h"

namespace AdvSound {

namespace {
// After the last entry whose id is not above the new one.
template <class T>
void InsertById(std::vector<T>& list, const T& entry) {
  auto at = std::find_if(list.begin(), list.end(), [&](const T& x) { return x.id > entry.id; });
  list.insert(at, entry);
}

// The result points into the vector, so a later registration or clearing of the same table can
// leave it dangling. Use it at once and don't store it.
template <class T>
const T* FindById(const std::vector<T>& list, u32 id) {
  for (const T& x : list) {
    if (x.id == id) return &x;
  }
  return nullptr;
}

// Fills id and name; the caller sets the callback, which is tested here for null alone. Ids stop
// at 255 because a bank or type takes up the top byte of a 32-bit sound or object id. Without a
// name the fallback format gives one, such as "Bank7" for id 7.
template <class T>
bool FillRegistration(T& entry, u32 id, const char16_t* name, const void* callback, const char16_t* fallback) {
  if (id >= 256 || !callback) return false;
  entry.id = id;
  if (!name) {
    plat::Format(entry.name, kSndNameChars, fallback, id);
    return true;
  }
  size_t n = 0;
  while (name[n]) ++n;
  // n leaves out the terminator: 15 characters fit, 16 are refused. The copy adds no terminator
  // and relies on the entry's name array starting as zeros.
  if (n >= kSndNameChars) return false;
  std::copy(name, name + n, entry.name);
  return true;
}
}  // namespace

CSndManager::~CSndManager() { Clear(); }

HRESULT CSndManager::Initialize(CTaskController* controller, bool bind) {
  if (!bind) {
    // The controller goes first because ClearStoredState refuses a bound manager.
    controller_ = nullptr;
    return ClearStoredState();
  }
  if (!controller) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // On a second bound call the factories are already there: the duplicates are refused and logged,
  // and Initialize still succeeds.
  RegisterDefaultModuleFactories();
  controller_ = controller;
  ResetCursor();
  return hr::Ok;
}

void CSndManager::RegisterDefaultModuleFactories() {
  if (!RegisterModuleFactory(kSndModuleNull, &CSndModule_Null::Factory)) TraceLog(LW_HERE, kTraceError, u"error");
  if (!RegisterModuleFactory(kSndModuleFade, &CSndModule_FX_Fade::Factory)) TraceLog(LW_HERE, kTraceError, u"error");
}

// Also drops the registrations, but leaves controller_ alone, so a bound manager stays bound and
// needs its factories registered again before it can create modules.
void CSndManager::Clear() {
  ClearContents();
  banks_.clear();
  types_.clear();
  factories_.clear();
}

// Banks, types and factories stay. stored_ ends with no bytes at all, which differs from the
// 20-byte empty state that ClearStoredState writes.
void CSndManager::ClearContents() {
  DeletePresetObjects();
  DeleteAllObjects();
  stored_.clear();
  ResetCursor();
}

bool CSndManager::RegisterBank(u32 id, const char16_t* name, SndBankCallback callback) {
  SImageBankInfo entry;
  if (!FillRegistration(entry, id, name, reinterpret_cast<const void*>(callback), u"Bank%u") || FindBank(id)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  entry.callback = callback;
  InsertById(banks_, entry);
  return true;
}

bool CSndManager::RegisterType(u32 id, const char16_t* name, SndTypeCallback callback) {
  SSysStateInterfaceInfo entry;
  if (!FillRegistration(entry, id, name, reinterpret_cast<const void*>(callback), u"Type%u") || FindType(id)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  entry.callback = callback;
  InsertById(types_, entry);
  return true;
}

// A type id keeps its first factory; a second registration returns false and logs nothing here.
bool CSndManager::RegisterModuleFactory(u8 typeId, SndModuleFactory factory) {
  if (!factory) return false;
  for (const FactoryEntry& f : factories_) {
    if (f.id == typeId) return false;
  }
  auto at = std::find_if(factories_.begin(), factories_.end(), [&](const FactoryEntry& f) { return f.id > typeId; });
  factories_.insert(at, FactoryEntry{typeId, factory});
  return true;
}

CSndModule* CSndManager::CreateModule(u8 typeId) {
  for (const FactoryEntry& f : factories_) {
    if (f.id != typeId) continue;
    CSndModule* m = f.factory(nullptr);
    // A factory that yields null shares the error path of an unregistered type.
    if (!m) break;
    m->SetFactory(f.factory);
    return m;
  }
  TraceLog(LW_HERE, kTraceError, u"error");
  return nullptr;
}

const SImageBankInfo* CSndManager::FindBank(u32 id) const { return FindById(banks_, id); }
const SSysStateInterfaceInfo* CSndManager::FindType(u32 id) const { return FindById(types_, id); }

const char16_t* CSndManager::GetBankName(u32 id) const {
  const SImageBankInfo* b = FindBank(id);
  return b ? b->name : u"not registered";
}

const char16_t* CSndManager::GetTypeName(u32 id) const {
  const SSysStateInterfaceInfo* t = FindType(id);
  return t ? t->name : u"not registered";
}

// An unregistered type answers 0, so UpdateVolume works out zero volume for its objects.
int CSndManager::GetTypeVolume(u32 type, u32 volumeClass) const {
  const SSysStateInterfaceInfo* t = FindType(type);
  return t ? t->callback(kSndTypeVolume, volumeClass) : 0;
}

bool CSndManager::IsTypeSilenced(u32 type) const {
  const SSysStateInterfaceInfo* t = FindType(type);
  // This test comes before the running check: an unregistered type counts as not silenced even
  // while sound is not running. A registered one is then silenced without its callback being
  // asked.
  if (!t) return false;
  if (!IsSoundRunning()) return true;
  return t->callback(kSndTypeIsMuted, 0) != 0;
}

void CSndManager::SetTypeMute(u32 type, bool mute) {
  const SSysStateInterfaceInfo* t = FindType(type);
  if (t) t->callback(kSndTypeSetMute, mute ? 1 : 0);
}

HRESULT CSndManager::OpenSound(u32 soundId, CLumoraAudioPlayer* player, char16_t* name, SndOpenFault* fault) {
  if (name) plat::Format(name, kSndDescribingChars, u"???");
  if (fault) *fault = {};
  if (!player) return hr::InvalidArg;
  if (player->IsPlaying()) player->Stop(true);
  // The top byte picks the bank and the low 24 bits are the bank's own code: 0x02000005 asks bank
  // 2 for code 5.
  const SImageBankInfo* b = FindBank(soundId >> 24);
  if (!b) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrSndNoBank;
  }
  const HRESULT h = b->callback(soundId & 0xFFFFFF, player, name, fault);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// ---- Objects ----

std::u16string FormatSoundTaskName(u32 id, const char16_t* name) {
  // The id is printed in decimal: type 1, index 5 is 0x01000005 and appears as 16777221.
  char16_t text[128];
  plat::Format(text, 128, u"AdvSound-%u[\"%s\"]", id, name ? name : u"");
  return text;
}

bool RenameSoundObjectTask(CSndObject* object) {
  if (!object || !object->GetTask()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  object->GetTask()->SetName(FormatSoundTaskName(object->GetId(), object->GetName().c_str()).c_str());
  return true;
}

// Makes an object, gives it id and name, and lets AttachObject create its task. An id already in
// use is an error unless kSndCreateReuse is set and that object still has a task; then the
// existing object is returned with its own name.
CSndObject* CSndManager::CreateObject(u32 id, u32 flags, const char16_t* name) {
  if (!IsBound()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  ResetCursor();
  if (CSndObject* existing = FindObject(id)) {
    if ((flags & kSndCreateReuse) && existing->GetTask()) {
      RenameSoundObjectTask(existing);
      return existing;
    }
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto* object = new (std::nothrow) CSndObject();
  if (!object) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  object->SetId(id);
  object->SetName(name);
  const HRESULT h = AttachObject(object);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    // The failed object is not in the list yet; Unlink tolerates that, so the usual destruction
    // path works here too.
    DestroySoundObject(object);
    return nullptr;
  }
  return object;
}

// Takes ownership on success alone: the object enters the list after its task exists, so on
// failure the caller must still destroy it. Ids are not checked for duplicates here; callers do
// that first.
HRESULT CSndManager::AttachObject(CSndObject* object) {
  if (!object) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  ResetCursor();
  object->SetManager(this);
  const HRESULT h = object->CreateTask(FormatSoundTaskName(object->GetId(), object->GetName().c_str()).c_str());
  if (Failed(h)) return h;
  objects_.push_back(object);
  CTaskInfo* task = object->GetTask();
  TaskHide(task);
  // Sounds stay with the scene root when scenes are pushed and popped.
  TaskSetPersistent(task);
  if (controller_) controller_->AttachTask(nullptr, task);
  return hr::Ok;
}

CSndObject* CSndManager::FindObject(u32 id) const {
  for (CSndObject* o : objects_) {
    if (o->GetId() == id) return o;
  }
  return nullptr;
}

CSndObject* CSndManager::GetFirstObject() {
  if (objects_.empty()) {
    ResetCursor();
    return nullptr;
  }
  cursor_ = 0;
  return objects_[0];
}

CSndObject* CSndManager::GetNextObject() {
  // kNoCursor is the largest size_t, and adding 1 would wrap it to 0 and pass the size test, so it
  // is tested first.
  if (cursor_ == kNoCursor || cursor_ + 1 >= objects_.size()) {
    ResetCursor();
    return nullptr;
  }
  return objects_[++cursor_];
}

void CSndManager::Unlink(CSndObject* object) {
  auto at = std::find(objects_.begin(), objects_.end(), object);
  if (at == objects_.end()) return;
  objects_.erase(at);
  // Erasing shifts later objects down one place, so the cursor's index would skip one.
  ResetCursor();
}

bool DestroySoundObject(CSndObject* object) {
  if (!object) return false;
  if (CTaskInfo* task = object->GetTask()) {
    // The normal release procedure would have the manager delete the object a second time, so it
    // is replaced and the work pointer cleared before the kill. ForgetTask keeps the destructor
    // from killing the task again.
    task->SetReleaseProc(&TaskReleaseNothing);
    task->SetWork(nullptr);
    object->ForgetTask();
    TaskKill(task);
  }
  if (CSndManager* m = object->GetManager()) m->Unlink(object);
  delete object;
  return true;
}

bool CSndManager::DeleteIfOwned(CSndObject* object) {
  // The pointer is looked up by value and not followed until it is found in the list.
  if (!object || std::find(objects_.begin(), objects_.end(), object) == objects_.end()) return false;
  return DestroySoundObject(object);
}

bool CSndManager::DeleteObject(u32 id) { return DeleteIfOwned(FindObject(id)); }

// The loop ends because DestroySoundObject unlinks the object from its manager, which AttachObject
// set to this one.
void CSndManager::DeleteAllObjects() {
  ResetCursor();
  while (!objects_.empty()) DestroySoundObject(objects_.back());
}

// Starts the modules and looping sounds of the objects again and thaws the tasks that
// DeserializeObjects left frozen. A failure does not stop the walk: the first error is returned
// after the rest have had their turn.
HRESULT CSndManager::ReloadAllObjects() {
  ResetCursor();
  HRESULT first = hr::Ok;
  for (CSndObject* o : std::vector<CSndObject*>(objects_)) {
    const HRESULT h = o->Reload();
    if (Failed(h) && Succeeded(first)) first = h;
    TaskSetFrozen(o->GetTask(), false);
  }
  return first;
}

bool CSndManager::ResumeAll() {
  for (CSndObject* o : std::vector<CSndObject*>(objects_)) {
    // Play answers hr::False when it has muted the type; that is a success code, so the walk goes
    // on. A real failure leaves the remaining objects untouched.
    if (o->IsPlaying() && Failed(o->Play())) return false;
  }
  return true;
}

bool CSndManager::ApplyVolumes() {
  for (CSndObject* o : objects_) {
    if (!o->UpdateVolume()) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  return true;
}

// ---- Preset module sets ----

CPresetModuleSet* CSndManager::CreatePresetModuleSet(u32 key) {
  if (!IsBound() || FindPreset(key)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto* set = new (std::nothrow) CPresetModuleSet();
  if (!set) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  set->SetId(key);
  set->SetName(u"PresetModuleSet");
  AttachPreset(set);
  return set;
}

// Takes ownership and keeps the list ordered by id. Duplicates are left to the callers, who look
// the id up first.
HRESULT CSndManager::AttachPreset(CPresetModuleSet* set) {
  if (!set) return hr::InvalidArg;
  set->SetManager(this);
  const u32 key = set->GetId();
  auto at = std::find_if(presets_.begin(), presets_.end(), [&](CPresetModuleSet* p) { return p->GetId() > key; });
  presets_.insert(at, set);
  return hr::Ok;
}

CPresetModuleSet* CSndManager::FindPreset(u32 key) const {
  for (CPresetModuleSet* p : presets_) {
    if (p->GetId() == key) return p;
  }
  return nullptr;
}

bool CSndManager::DeletePreset(u32 key) {
  auto at = std::find_if(presets_.begin(), presets_.end(), [&](CPresetModuleSet* p) { return p->GetId() == key; });
  if (at == presets_.end()) return false;
  CPresetModuleSet* p = *at;
  presets_.erase(at);
  delete p;
  return true;
}

void CSndManager::DeletePresetObjects() {
  std::vector<CPresetModuleSet*> all;
  // The list is emptied before the sets are deleted, so a lookup during the deletes finds none of
  // them.
  all.swap(presets_);
  for (CPresetModuleSet* p : all) delete p;
}

}  // namespace AdvSound
