/*
 * Owns the scene's objects and preset module sets: it makes them, finds them by id, destroys them
 * and turns them into bytes and back. Initialize decides which of two states a manager is in.
 * Bound to a task controller it holds live objects, each with a task attached to the scene;
 * unbound it makes no objects and keeps a saved state as plain bytes in stored_. Saving, loading
 * and copying choose their path by that state. Both lists hold owning raw pointers, and destroying
 * an entry also takes it out of its list.
 */
#include "Common/AdvObject/Manager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/ui/MessageBox.h"

namespace AdvObject {
namespace {

// A table ends at the row whose factory is null, so this one is empty. It stands in until
// SetFactoryTable is called, which lets Initialize walk the table without a null check.
const ModuleFactoryRow kNoRows[] = {{0, nullptr}};
const ModuleFactoryRow* g_factoryTable = kNoRows;

HRESULT ManagerRefuse(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

HRESULT ManagerPass(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}
Result ManagerPass(const SourcePos* where, const Result& r) { return LogResultError(where, r); }

std::u16string TaskName(u32 id, const std::u16string& name) {
  char16_t text[1024];
  plat::Format(text, 1024, u"AdvObject-%u[\"%s\"]", id, name.c_str());
  return text;
}

// Writes one 10-byte header: tag, count and CRC. The CRC goes out high byte first, so that a
// reader who runs the same CRC over all 10 bytes ends at 0; ReadTagCount relies on that.
bool WriteTagCountCrc(u8** cursor, u32* remaining, const u8* tag, u32 count) {
  u16 crc = 0;
  if (!WriteBytesWithCrc(cursor, remaining, tag, 4, &crc) || !WriteBytesWithCrc(cursor, remaining, &count, 4, &crc)) {
    return false;
  }
  u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  return WriteBytesWithCrc(cursor, remaining, trailer, 2, nullptr);
}

// The 20 bytes of a state without objects.
std::vector<u8> EmptyState() {
  std::vector<u8> v(20);
  u8* c = v.data();
  u32 n = 20;
  WriteTagCountCrc(&c, &n, kTagAdPr, 0);
  WriteTagCountCrc(&c, &n, kTagAdvO, 0);
  return v;
}

}  // namespace

// Bands are kept apart by their offsets, and the order only sorts within a band. Its top byte is
// dropped, so an order of 0x01000005 counts as 5. The masked and shifted band bits must stay
// within 0 to 3, the rows of the table.
u32 GetAdvObjectDrawPriority(u32 displayFlags, u32 drawOrder) {
  static const u32 kOffsets[] = {0, kBandOffsetMiddle, kBandOffsetFront, kBandOffsetTopmost};
  return (drawOrder & 0xFFFFFF) + kOffsets[(displayFlags & kBandMask) >> 4];
}

// The table is shared by all managers and read when Initialize runs, so it has to be set before
// that. Null brings back the empty table.
void CManager::SetFactoryTable(const ModuleFactoryRow* rows) { g_factoryTable = rows != nullptr ? rows : kNoRows; }

CManager::CManager() = default;

CManager::~CManager() { Clear(); }

// Takes the manager back to its unbound state, with the stored bytes gone too. Both the destructor
// and Initialize go through here.
void CManager::Clear() {
  DeleteAllObjects();
  DeletePresetSets();
  DeleteModuleFactories();
  scratch_.clear();
  scratch_.shrink_to_fit();
  scratchArea_.EndUse();
  stored_.clear();
  controller_ = nullptr;
  graphics_ = nullptr;
}

HRESULT CManager::Initialize(i32 width, i32 height, CTaskController* controller, CGraphics* graphics,
                             u32 workRects) {
  // Comes before the checks, so a refused call has already dropped the objects and state held
  // before. Without graphics that is all that happens, and it counts as success: the manager stays
  // unbound and serves as a store for saved bytes.
  Clear();
  if (graphics == nullptr) return hr::Ok;
  if (width == 0 || height == 0 || controller == nullptr || workRects == 0) return ManagerRefuse(LW_HERE, hr::InvalidArg);
  // The working lists failing leave the manager unbound; the caller hears
  // of it, so that no scene starts on a manager that refuses every object.
  scratch_.reserve(workRects);
  if (scratch_.capacity() < workRects) {
    LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"", u"作業用 dirty rects を作成できませんでした。");
    return ManagerRefuse(LW_HERE, hr::OutOfMemory);
  }
  if (!scratchArea_.BeginUse(workRects, workRects)) {
    LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"", u"作業用 dirty area を作成できませんでした。");
    scratch_.clear();
    return ManagerRefuse(LW_HERE, hr::OutOfMemory);
  }
  // A type listed twice is refused by RegisterModuleFactory and ends the whole call. The
  // controller is set only afterwards, so no failure above leaves the manager half bound.
  for (const ModuleFactoryRow* row = g_factoryTable; row->factory != nullptr; ++row) {
    HRESULT h = RegisterModuleFactory(row->type, row->factory);
    if (h < 0) return ManagerPass(LW_HERE, h);
  }
  workRects_ = workRects;
  controller_ = controller;
  graphics_ = graphics;
  return hr::Ok;
}

// ---- Module factories ----

HRESULT CManager::RegisterModuleFactory(u32 type, ModuleFactory factory) {
  if (factory == nullptr) return ManagerRefuse(LW_HERE, hr::InvalidArg);
  if (FindModuleFactory(type) != nullptr) return ManagerRefuse(LW_HERE, hr::Fail);
  auto at = std::upper_bound(factories_.begin(), factories_.end(), type,
                             [](u32 t, const ModuleFactoryRow& r) { return t < r.type; });
  factories_.insert(at, {type, factory});
  return hr::Ok;
}

ModuleFactory CManager::FindModuleFactory(u32 type) const {
  for (const ModuleFactoryRow& r : factories_) {
    if (r.type == type && r.factory != nullptr) return r.factory;
  }
  return nullptr;
}

void CManager::DeleteModuleFactories() { factories_.clear(); }

// The new module belongs to the caller until an object takes it. An unregistered type is shown in
// a message box, while a factory that returns null is only traced.
CModule* CManager::CreateModule(u32 type) {
  ModuleFactory factory = FindModuleFactory(type);
  if (factory == nullptr) {
    LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"", u"指定されたモジュールは登録されていません。: Type=%u",
                  type);
    return nullptr;
  }
  CModule* m = factory(nullptr);
  if (m == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  m->SetFactory(factory);
  return m;
}

// ---- Objects ----

CObject* CManager::CreateObject(u32 id, u32 drawOrder, u32 flags, const char16_t* name) {
  if (!IsBound()) {
    TraceLog(LW_HERE, kTraceError, u"object %u : no object is made while the manager is bound to no task controller",
             id);
    return nullptr;
  }
  if (name == nullptr) name = u"unknown";
  CObject* object = FindObject(id);
  if (object != nullptr) {
    if ((flags & kReuseObject) == 0) {
      TraceLog(LW_HERE, kTraceError, u"object %u : it exists and is not to be taken over", id);
      return nullptr;
    }
    if (object->GetTask() == nullptr) {
      TraceLog(LW_HERE, kTraceError, u"object %u : it exists without a task and cannot be taken over", id);
      return nullptr;
    }
    // An object taken over keeps its own name; the name passed in is used only for a new one.
    object->GetTask()->SetName(TaskName(id, object->GetName()).c_str());
    // Just the band bits are replaced, and the object's other flags stay. The band and the order
    // both feed the task's priority, so that is worked out after the two are set.
    object->SetDisplayFlags((object->GetDisplayFlags() & ~kBandMask) | (flags & kBandMask));
    object->SetDrawOrder(drawOrder);
    TaskSetDrawPriority(object->GetTask(), GetAdvObjectDrawPriority(object->GetDisplayFlags(), object->GetDrawOrder()));
  } else {
    std::unique_ptr<CObject> made(new (std::nothrow) CObject());
    if (!made) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return nullptr;
    }
    made->SetId(id);
    made->SetName(name);
    made->SetDisplayFlags(flags & kCreateFlagsKept);
    made->SetDrawOrder(drawOrder);
    HRESULT h = AttachObject(made.get());
    if (h < 0) {
      LogHResultError(LW_HERE, h);
      // AttachObject may fail after it has made the task, so the object goes through
      // DestroyAdvObject, which ends the task and deletes the object. The smart pointer lets go
      // first, or the object would be deleted twice.
      CObject* failed = made.release();
      DestroyAdvObject(failed);
      return nullptr;
    }
    object = made.release();
  }
  object->SetVisible(true);
  object->CallCallback(kEventCreated);
  return object;
}

// Gives an object its manager, work areas, task and size, and then lists it. CreateObject uses it
// for new objects and Deserialize for those read from a save. On failure the object still belongs
// to the caller.
HRESULT CManager::AttachObject(CObject* object) {
  if (object == nullptr) return ManagerRefuse(LW_HERE, hr::InvalidArg);
  object->SetManager(this);
  std::u16string name = TaskName(object->GetId(), object->GetName());
  HRESULT h = object->PrepareWorkAreas(workRects_);
  if (h < 0) return ManagerPass(LW_HERE, h);
  h = object->CreateTask(GetAdvObjectDrawPriority(object->GetDisplayFlags(), object->GetDrawOrder()),
                         kObjectMovePriority, name.c_str());
  if (h < 0) return ManagerPass(LW_HERE, h);
  // The size is applied from the object's own properties, since a loaded object already has one.
  Point size{object->Properties().width, object->Properties().height};
  if (!object->SetSize(&size)) return ManagerRefuse(LW_HERE, hr::Fail);
  // Listed only after the last step that can fail, so objects_ never holds a half-attached object.
  objects_.push_back(object);
  object->GetTask()->Show();
  if (controller_ != nullptr) controller_->AttachTask(controller_->SceneRoot(), object->GetTask());
  return hr::Ok;
}

CObject* CManager::FindObject(u32 id) const {
  for (CObject* o : objects_) {
    if (o->GetId() == id) return o;
  }
  return nullptr;
}

// Serves objects and preset sets alike, so both lists are tried. The cast is used only to compare
// addresses, and a pointer that is in neither list changes nothing.
void CManager::Unlink(CObject* object) {
  std::erase(objects_, object);
  std::erase(presets_, static_cast<CPresetModuleSet*>(object));
}

// Ends the task before the object. The event comes first, while the object is still whole; then
// the links between task and object are cut both ways, so that killing the task does not reach
// into the object or release it again. Null gives false, which is how DeleteObject answers an
// unknown id.
bool DestroyAdvObject(CObject* object) {
  if (object == nullptr) return false;
  object->CallCallback(kEventDestroyed);
  if (CTaskInfo* task = object->GetTask()) {
    task->SetReleaseProc(TaskReleaseNothing);
    task->SetWork(nullptr);
    task->ForgetCell();  // the cell lives in the object
    object->ForgetTask();
    TaskKill(task);
  }
  delete object;
  return true;
}

bool CManager::DeleteObject(u32 id) { return DestroyAdvObject(FindObject(id)); }

bool CManager::DeleteIfOwned(CObject* object) {
  // Looks for the address alone and does not read the object before it is found in the list.
  if (std::find(objects_.begin(), objects_.end(), object) == objects_.end()) return false;
  return DestroyAdvObject(object);
}

void CManager::DeleteAllObjects() {
  while (!objects_.empty()) DestroyAdvObject(objects_.back());
}

bool CManager::DeleteObjectsInRange(u32 low, u32 high) {
  if (low >= high) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Collected first, because destroying an object changes objects_ and would break a loop running
  // over it. The range is half-open: 1 to 11 covers ids 1 to 10.
  std::vector<CObject*> doomed;
  for (CObject* o : objects_) {
    if (o->GetId() >= low && o->GetId() < high) doomed.push_back(o);
  }
  for (CObject* o : doomed) DestroyAdvObject(o);
  return true;
}

// The first failure ends the walk; a Result keeps the file it failed on.
template <class Fn>
static auto ForEachObject(const std::vector<CObject*>& objects, const SourcePos* where, Fn fn) -> decltype(fn(nullptr)) {
  // Walks a copy, so that a list change made by fn does not invalidate the loop. The return type
  // follows fn, and ManagerPass has a form for both HRESULT and Result.
  std::vector<CObject*> copy = objects;
  for (CObject* o : copy) {
    if (auto r = fn(o); Failed(r)) return ManagerPass(where, r);
  }
  return hr::Ok;
}

Result CManager::RestoreAllObjects() {
  return ForEachObject(objects_, LW_HERE, [](CObject* o) { return o->Restore(); });
}
HRESULT CManager::RestoreAllObjectTextures() {
  return ForEachObject(objects_, LW_HERE, [](CObject* o) { return o->RestoreCanvas(); });
}
HRESULT CManager::RequestEvictAllObjectTextures() {
  return ForEachObject(objects_, LW_HERE, [](CObject* o) { return o->RequestEvictCanvas(); });
}
HRESULT CManager::EvictAllObjectTextures() {
  return ForEachObject(objects_, LW_HERE, [](CObject* o) { return o->EvictCanvas(); });
}

// Starts the working lists afresh for one object's update. Clearing keeps the memory Initialize
// reserved, so adding rectangles up to the limit needs no allocation.
void CManager::BeginObjectUpdate(i32 width, i32 height) {
  scratch_.clear();
  scratchArea_.SetSize(width, height);
}

bool CManager::AddScratchRect(const Rect& r) {
  // The pool holds the working-rectangle count; past it the whole picture counts.
  if (scratch_.size() >= workRects_) return false;
  scratch_.push_back(r);
  return true;
}

// ---- Preset module sets ----

void CManager::InsertKeyed(std::vector<CPresetModuleSet*>& list, CPresetModuleSet* set) {
  auto at = std::upper_bound(list.begin(), list.end(), set->GetKey(),
                             [](u32 k, const CPresetModuleSet* s) { return k < s->GetKey(); });
  list.insert(at, set);
}

CPresetModuleSet* CManager::CreatePresetSet(u32 key) {
  // A key already in use is refused rather than replaced, and an unbound manager makes no sets.
  if (!IsBound() || FindPresetSet(key) != nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto* set = new (std::nothrow) CPresetModuleSet();
  if (set == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  set->SetId(key);
  if (AttachPresetSet(set) < 0) {
    delete set;
    return nullptr;
  }
  return set;
}

HRESULT CManager::AttachPresetSet(CPresetModuleSet* set) {
  if (set == nullptr) return ManagerRefuse(LW_HERE, hr::InvalidArg);
  set->SetManager(this);
  InsertKeyed(presets_, set);
  return hr::Ok;
}

CPresetModuleSet* CManager::FindPresetSet(u32 key) const {
  for (CPresetModuleSet* s : presets_) {
    if (s->GetKey() == key) return s;
  }
  return nullptr;
}

bool CManager::DeletePresetSet(u32 key) {
  CPresetModuleSet* s = FindPresetSet(key);
  if (s == nullptr) return false;
  delete s;
  return true;
}

// The loop ends because deleting a set also takes it out of presets_; without that it would delete
// the same set again.
void CManager::DeletePresetSets() {
  while (!presets_.empty()) delete presets_.back();
}

// ---- Saved state ----

HRESULT CManager::Serialize(std::vector<u8>* out) {
  if (out == nullptr) return ManagerRefuse(LW_HERE, hr::InvalidArg);
  if (!IsBound()) {
    *out = stored_;
    return hr::Ok;
  }
  // Chosen before sizing, so that the size, the count in the header and the records all speak of
  // the same objects.
  std::vector<CObject*> saved;
  for (CObject* o : objects_) {
    if (o->IsSavable()) saved.push_back(o);
  }
  // Sized by the modules' declared parameter sizes; what they leave
  // unwritten stays as zero bytes at the end.
  size_t size = 20;
  for (CPresetModuleSet* s : presets_) size += s->GetStateSize();
  for (CObject* o : saved) size += o->GetStateSize();
  if (out->size() < size) out->resize(size, 0);
  out->resize(size);
  u8* cursor = out->data();
  u32 remaining = static_cast<u32>(size);
  if (!WriteTagCountCrc(&cursor, &remaining, kTagAdPr, static_cast<u32>(presets_.size()))) {
    return ManagerRefuse(LW_HERE, hr::Fail);
  }
  for (CPresetModuleSet* s : presets_) {
    HRESULT h = s->WriteRecord(&cursor, &remaining);
    if (h >= 0) h = s->WriteModules(&cursor, &remaining);
    if (h < 0) return ManagerPass(LW_HERE, h);
  }
  if (!WriteTagCountCrc(&cursor, &remaining, kTagAdvO, static_cast<u32>(saved.size()))) {
    return ManagerRefuse(LW_HERE, hr::Fail);
  }
  for (CObject* o : saved) {
    HRESULT h = o->WriteRecord(&cursor, &remaining);
    if (h >= 0) h = o->WriteModules(&cursor, &remaining);
    if (h < 0) return ManagerPass(LW_HERE, h);
  }
  return hr::Ok;
}

namespace {

// Reads a tag, a count and the CRC of the two. Codes: short reads E_FAIL,
// another tag `wrongTag`, a CRC that is not 0 broken data.
HRESULT ReadTagCount(const u8** cursor, u32* remaining, const u8* tag, HRESULT wrongTag, u32* count) {
  u16 crc = 0;
  u8 read[4];
  if (!ReadBytesWithCrc(cursor, remaining, read, 4, &crc)) return ManagerRefuse(LW_HERE, hr::Fail);
  if (std::memcmp(read, tag, 4) != 0) return ManagerRefuse(LW_HERE, wrongTag);
  if (!ReadBytesWithCrc(cursor, remaining, count, 4, &crc)) return ManagerRefuse(LW_HERE, hr::Fail);
  u8 trailer[2];
  if (!ReadBytesWithCrc(cursor, remaining, trailer, 2, &crc)) return ManagerRefuse(LW_HERE, hr::Fail);
  if (crc != 0) return ManagerRefuse(LW_HERE, kHrBrokenData);
  return hr::Ok;
}

}  // namespace

// An unbound manager keeps the bytes as they are; they are parsed when a bound manager takes them
// over, for instance through CopyStateFrom.
HRESULT CManager::Deserialize(const std::vector<u8>* in) {
  if (in == nullptr) return ManagerRefuse(LW_HERE, hr::InvalidArg);
  if (!IsBound()) {
    stored_ = *in;
    return hr::Ok;
  }
  // The state is read into a manager of its own first; the live objects are
  // replaced only when the whole state read, so a broken save changes nothing.
  CManager staging;
  // Staging gets the factories and the rectangle count but no controller, so nothing it reads can
  // appear in the scene.
  staging.factories_ = factories_;
  staging.workRects_ = workRects_;
  HRESULT h = staging.DeserializeInto(*in);
  if (h < 0) {
    staging.factories_.clear();
    return ManagerPass(LW_HERE, h);
  }
  // From here on the old state is gone. A failure below can no longer bring it back, though all
  // reading is done by now and only attaching remains.
  DeletePresetSets();
  DeleteAllObjects();
  for (CPresetModuleSet* s : staging.presets_) {
    s->SetManager(this);
    presets_.push_back(s);
  }
  // The sets belong to this manager now. Left in the list, they would be deleted by staging's
  // destructor.
  staging.presets_.clear();
  std::vector<CObject*> read;
  read.swap(staging.objects_);
  for (CObject* o : read) {
    o->SetManager(nullptr);
    h = AttachObject(o);
    if (h < 0) {
      // The manager pointer tells who is attached: AttachObject sets it first, so earlier objects
      // and the failed one point here, while those not reached do not and are deleted. The failed
      // one is destroyed afterwards with its task, and the earlier ones stay in the scene.
      for (CObject* rest : read) {
        if (rest->GetManager() != this) delete rest;
      }
      DestroyAdvObject(o);
      return ManagerPass(LW_HERE, h);
    }
    // Visibility comes back with the restore; until then the task stays hidden.
    o->GetTask()->Hide();
  }
  return hr::Ok;
}

// Reads every record into this (unbound, staging) manager: the objects get
// no task here; the live manager attaches them afterwards.
HRESULT CManager::DeserializeInto(const std::vector<u8>& in) {
  // Shorter than one header, so not even an empty list of sets fits.
  if (in.size() < 10) return ManagerRefuse(LW_HERE, kHrBrokenData);
  const u8* cursor = in.data();
  u32 remaining = static_cast<u32>(in.size());
  u32 count = 0;
  HRESULT h = ReadTagCount(&cursor, &remaining, kTagAdPr, kHrBrokenData, &count);
  if (h < 0) return h;
  for (u32 i = 0; i < count; ++i) {
    auto set = std::unique_ptr<CPresetModuleSet>(new (std::nothrow) CPresetModuleSet());
    if (!set) return ManagerRefuse(LW_HERE, hr::OutOfMemory);
    u32 modules = 0;
    h = set->ReadRecord(&cursor, &remaining, &modules);
    if (h < 0) return ManagerPass(LW_HERE, h);
    // Can be checked only after the record is read, since the key comes from it. Refusing
    // duplicates keeps lookups by key clear; object ids get the same check below.
    if (FindPresetSet(set->GetKey()) != nullptr) return ManagerRefuse(LW_HERE, kHrBrokenData);
    // Handed to the manager before its modules are read. If they fail, the set is in presets_ and
    // goes when staging is destroyed.
    CPresetModuleSet* attached = set.release();
    AttachPresetSet(attached);
    h = attached->ReadModules(&cursor, &remaining, modules);
    if (h < 0) return ManagerPass(LW_HERE, h);
  }
  // A wrong tag here gives hr::Fail, whereas at the start of the state it gives kHrBrokenData.
  h = ReadTagCount(&cursor, &remaining, kTagAdvO, hr::Fail, &count);
  if (h < 0) return h;
  for (u32 i = 0; i < count; ++i) {
    auto object = std::unique_ptr<CObject>(new (std::nothrow) CObject());
    if (!object) return ManagerRefuse(LW_HERE, hr::OutOfMemory);
    u32 modules = 0;
    h = object->ReadRecord(&cursor, &remaining, &modules);
    if (h < 0) return ManagerPass(LW_HERE, h);
    if (FindObject(object->GetId()) != nullptr) return ManagerRefuse(LW_HERE, kHrBrokenData);
    CObject* read = object.release();
    // The manager is set before the modules are read, as for the sets, and the object is listed so
    // that a failure leaves it to staging.
    read->SetManager(this);
    objects_.push_back(read);
    h = read->ReadModules(&cursor, &remaining, modules);
    if (h < 0) return ManagerPass(LW_HERE, h);
  }
  return hr::Ok;
}

// Only for an unbound manager. It stores a valid state with two zero counts instead of no bytes at
// all, because DeserializeInto refuses anything under 10 bytes.
HRESULT CManager::ClearStoredState() {
  if (IsBound()) return kHrNoManager;
  stored_ = EmptyState();
  return hr::Ok;
}

// A bound manager loads what an unbound one has stored. An unbound one stores what the other
// holds, whether live objects or bytes. Two bound managers are refused, so live objects are never
// copied straight into another scene.
HRESULT CManager::CopyStateFrom(CManager* other) {
  if (other == nullptr || other == this) return ManagerRefuse(LW_HERE, hr::InvalidArg);
  HRESULT h;
  if (IsBound()) {
    if (other->IsBound()) return ManagerRefuse(LW_HERE, hr::Fail);
    h = Deserialize(&other->stored_);
  } else {
    h = other->Serialize(&stored_);
  }
  if (h < 0) return ManagerPass(LW_HERE, h);
  return hr::Ok;
}

// Writes the tag, the length and their CRC, then the state and a CRC of its own. A state of 20
// bytes takes 32 in the file: 10 before it and 2 after.
HRESULT CManager::SaveState(plat::FileHandle file) {
  std::vector<u8> temp;
  const std::vector<u8>* state = &stored_;
  if (IsBound()) {
    HRESULT h = Serialize(&temp);
    if (h < 0) return ManagerPass(LW_HERE, h);
    state = &temp;
  }
  u32 length = static_cast<u32>(state->size());
  u16 crc = 0;
  if (!WriteFileCrc16(file, kTagAdvM, 4, &crc) || !WriteFileCrc16(file, &length, 4, &crc) ||
      !WriteCrc16Trailer(file, crc)) {
    return ManagerPass(LW_HERE, HResultFromLastError());
  }
  crc = 0;
  // The second CRC starts from the tag although the tag is not written again. LoadState has to
  // seed its own in the same way, or no state would match.
  Crc16(kTagAdvM, 4, &crc);
  if (!WriteFileCrc16(file, state->data(), length, &crc) || !WriteCrc16Trailer(file, crc)) {
    return ManagerPass(LW_HERE, HResultFromLastError());
  }
  return hr::Ok;
}

HRESULT CManager::LoadState(plat::FileHandle file) {
  // The block is read whole before anything live changes.
  u8 tag[4];
  u32 length = 0;
  u16 crc = 0;
  if (!ReadFileCrc16(file, tag, 4, &crc)) return ManagerPass(LW_HERE, HResultFromLastError());
  if (std::memcmp(tag, kTagAdvM, 4) != 0) return ManagerRefuse(LW_HERE, kHrBrokenData);
  if (!ReadFileCrc16(file, &length, 4, &crc)) return ManagerPass(LW_HERE, HResultFromLastError());
  u8 trailer[2];
  if (!ReadFileCrc16(file, trailer, 2, &crc)) return ManagerPass(LW_HERE, HResultFromLastError());
  if (crc != 0) return ManagerRefuse(LW_HERE, kHrBrokenData);
  // A length beyond the file is refused before anything is allocated for it.
  i64 position = 0;
  i64 size = 0;
  // Counts the 2 CRC bytes as well: with 101 bytes left, a length of 100 is refused. The sum is
  // made in i64 so that a length near the u32 limit cannot wrap. When the position or size cannot
  // be had, the check is skipped and the read below finds a short file.
  if (plat::SetFilePointer(file, 0, plat::kSeekCurrent, &position) && plat::GetFileSize(file, &size) &&
      static_cast<i64>(length) + 2 > size - position) {
    return ManagerRefuse(LW_HERE, kHrBrokenData);
  }
  std::vector<u8> state;
  state.resize(length);
  crc = 0;
  Crc16(kTagAdvM, 4, &crc);
  if (!ReadFileCrc16(file, state.data(), length, &crc) || !ReadFileCrc16(file, trailer, 2, &crc)) {
    return ManagerPass(LW_HERE, HResultFromLastError());
  }
  if (crc != 0) return ManagerRefuse(LW_HERE, kHrBrokenData);
  // An unbound manager keeps the checked block as bytes; a bound one turns it into objects at
  // once.
  if (!IsBound()) {
    stored_ = std::move(state);
    return hr::Ok;
  }
  HRESULT h = Deserialize(&state);
  if (h < 0) return ManagerPass(LW_HERE, h);
  return hr::Ok;
}

}  // namespace AdvObject
