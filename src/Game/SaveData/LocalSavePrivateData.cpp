/*
 * Holds a complete game state as a table of slots filled with ISaveStateMember adapters plus two
 * plain movie words, and turns it into nested chunks and back. CLocalSavePrivateData runs each
 * operation over the slots in one fixed order; a set adds a thumbnail, and CLocalSaveData and
 * CLocalSaveHistory wrap sets. Initialize has to succeed before Write or Read is accepted. Staged
 * loads fill a fresh state first and then swap it in, so a bad file leaves the live state alone.
 * State files are built in memory before they reach the disk, and snapshots also pass through a
 * hook that adjusts the restore mode.
 */
#include "Game/SaveData/LocalSavePrivateData.h"

#include <algorithm>
#include <new>

#include "Common/BackLogControl/TextHistory.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Game/AdvPart/AdvSaveData.h"
#include "Game/fieldmap/FieldMapSaveData.h"
#include "Lib/app/CRC.h"
#include "Lib/app/MemoryRWFile.h"
#include "Lib/app/Trace.h"
#include "platform/posix/AtomicFile.h"

namespace {

constexpr u32 kTagLSPD = SaveTag("LSPD");
constexpr u32 kTagGCMD = SaveTag("GCMD");
constexpr u32 kTagLSPS = SaveTag("LSPS");
constexpr u32 kTagLSD = SaveTag("LSD_");
constexpr u32 kTagLSH = SaveTag("LSH_");
constexpr u8 kTagLSHH[4] = {'L', 'S', 'H', 'H'};

// Low byte first: 0x01020304 is stored as 04 03 02 01. Get32 reads the same order, so the stored
// bytes do not depend on the machine.
void Put32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
// The top byte is made unsigned before its shift, because as a promoted int a byte of 0x80 or more
// would run into the sign bit. The lower three bytes fit an int as they are.
u32 Get32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

// Hands the result back unchanged, so a call can be logged and returned in one expression.
HRESULT Traced(const SourcePos* where, HRESULT h) {
  if (Failed(h)) LogHResultError(where, h);
  return h;
}

// ---- the built-in members ----

class SceneParamsMember : public ISaveStateMember {
 public:
  // The list is borrowed: MakeBuiltInMembers passes the state's own sceneParams_, and the state
  // destroys its members before that list.
  explicit SceneParamsMember(CLocalSceneParamList* list) : list_(list) {}
  HRESULT Initialize() override {
    list_->Reset();
    return hr::Ok;
  }
  HRESULT Reset() override {
    list_->ResetContents();
    return hr::Ok;
  }
  void Clear() override { list_->RemoveAllEntries(); }
  HRESULT Write(plat::FileHandle file) override {
    CRWFile f(file);
    return list_->Write(&f);
  }
  HRESULT Read(plat::FileHandle file) override {
    CRWFile f(file);
    return list_->Read(&f);
  }
  // The cast relies on both members coming from the same slot of two states. The own entries go
  // first, so a list must not be copied onto itself; the state's CopyFrom returns early in that
  // case.
  HRESULT CopyFrom(ISaveStateMember* other) override {
    list_->RemoveAllEntries();
    return list_->CopyFrom(static_cast<SceneParamsMember*>(other)->list_);
  }
  HRESULT SwapWith(ISaveStateMember* other) override {
    list_->SwapContents(static_cast<SceneParamsMember*>(other)->list_);
    return hr::Ok;
  }
  void* Object() override { return list_; }

 private:
  CLocalSceneParamList* list_;
};

// Adapts the state's scenario variables. It does not override SwapWith, so exchanging two states
// uses the base class's version for this slot.
class VariablesMember : public ISaveStateMember {
 public:
  explicit VariablesMember(CScenarioVariable* vars) : vars_(vars) {}
  // The table is created with 500 variables and the shared name list; Release in Clear undoes
  // this, while Reset keeps the table and clears its values.
  HRESULT Initialize() override { return vars_->Create(kLocalSaveVariableCount, GetLocalScenarioVariableNames()); }
  HRESULT Reset() override {
    vars_->ClearAll();
    return hr::Ok;
  }
  void Clear() override { vars_->Release(); }
  HRESULT Write(plat::FileHandle file) override { return vars_->WriteToFile(file, nullptr); }
  HRESULT Read(plat::FileHandle file) override { return vars_->ReadFromFile(file, nullptr, true); }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    return vars_->CopyFrom(static_cast<VariablesMember*>(other)->vars_);
  }
  void* Object() override { return vars_; }

 private:
  CScenarioVariable* vars_;
};

class CallStackMember : public ISaveStateMember {
 public:
  explicit CallStackMember(ParamStack* stack) : stack_(stack) {}
  HRESULT Reset() override {
    CParamAccess3::ClearCallStack(stack_);
    return hr::Ok;
  }
  void Clear() override { CParamAccess3::ClearCallStack(stack_); }
  HRESULT Write(plat::FileHandle file) override { return CParamAccess3::WriteCallStack(file, stack_); }
  // Reads into a local stack and swaps it in only on success, so a failed read leaves the state's
  // call stack as it was.
  HRESULT Read(plat::FileHandle file) override {
    ParamStack read;
    const HRESULT h = CParamAccess3::Read(file, &read);
    if (Succeeded(h)) stack_->swap(read);
    return h;
  }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    return CParamAccess3::CopyCallStack(stack_, static_cast<CallStackMember*>(other)->stack_);
  }
  HRESULT SwapWith(ISaveStateMember* other) override {
    stack_->swap(*static_cast<CallStackMember*>(other)->stack_);
    return hr::Ok;
  }
  void* Object() override { return stack_; }

 private:
  ParamStack* stack_;
};

// The message window's text state; a new state's window takes the skin "Normal".
class TextWindowMember : public ISaveStateMember {
 public:
  HRESULT Initialize() override { return pack_.SetSkinName(u"Normal"); }
  HRESULT Reset() override { return pack_.Reset(); }
  void Clear() override { pack_.Release(); }
  HRESULT Write(plat::FileHandle file) override { return pack_.Save(file); }
  HRESULT Read(plat::FileHandle file) override { return pack_.Load(file); }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    return pack_.CopyFrom(&static_cast<TextWindowMember*>(other)->pack_);
  }
  void* Object() override { return &pack_; }

 private:
  CAdvTextInfoPack pack_;
};

class TextHistoryMember : public ISaveStateMember {
 public:
  // The record limit is set first; if that fails, the display parameter is not tried and the first
  // error is returned.
  HRESULT Initialize() override {
    HRESULT h = record_.SetMaxRecords(kGameTextHistoryRecords);
    return Succeeded(h) ? record_.SetDisplayParam(kGameTextHistoryLineBytes) : h;
  }
  HRESULT Reset() override {
    record_.Clear();
    return hr::Ok;
  }
  void Clear() override { record_.Clear(); }
  HRESULT Write(plat::FileHandle file) override { return record_.Save(file); }
  HRESULT Read(plat::FileHandle file) override { return record_.Load(file); }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    return record_.CopyFrom(&static_cast<TextHistoryMember*>(other)->record_);
  }
  HRESULT SwapWith(ISaveStateMember* other) override {
    record_.SwapContents(&static_cast<TextHistoryMember*>(other)->record_);
    return hr::Ok;
  }
  void* Object() override { return &record_; }

 private:
  CTextRecord record_;
};

// The manager belongs to the state, unlike the one in SoundsMember, which lives inside its member.
// Reset drops only the stored state, while Clear empties the manager itself.
class ObjectsMember : public ISaveStateMember {
 public:
  explicit ObjectsMember(AdvObject::CManager* manager) : manager_(manager) {}
  HRESULT Reset() override { return manager_->ClearStoredState(); }
  void Clear() override { manager_->Clear(); }
  HRESULT Write(plat::FileHandle file) override { return manager_->SaveState(file); }
  HRESULT Read(plat::FileHandle file) override { return manager_->LoadState(file); }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    return manager_->CopyStateFrom(static_cast<ObjectsMember*>(other)->manager_);
  }
  void* Object() override { return manager_; }

 private:
  AdvObject::CManager* manager_;
};

// The sound objects' stored state, and the stack of stored sound states.
class SoundsMember : public ISaveStateMember {
 public:
  HRESULT Initialize() override { return manager_.Initialize(nullptr, false); }
  HRESULT Reset() override { return manager_.ClearStoredState(); }
  void Clear() override { manager_.Clear(); }
  HRESULT Write(plat::FileHandle file) override { return manager_.WriteState(file); }
  HRESULT Read(plat::FileHandle file) override { return manager_.Load(file); }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    return manager_.CopyStateFrom(&static_cast<SoundsMember*>(other)->manager_, nullptr, 0);
  }
  void* Object() override { return &manager_; }

 private:
  AdvSound::CSndManager manager_;
};

// Works on the sound manager inside the SoundsMember of the same state. That member therefore has
// to exist before this one is made and must stay alive until this one has been cleared.
class SoundStackMember : public ISaveStateMember {
 public:
  explicit SoundStackMember(AdvSound::CSndManager* sounds) : sounds_(sounds) {}
  HRESULT Initialize() override { return stack_.Initialize(sounds_); }
  HRESULT Reset() override {
    stack_.Clear();
    return hr::Ok;
  }
  void Clear() override { stack_.Release(); }
  HRESULT Write(plat::FileHandle file) override { return stack_.Write(file); }
  HRESULT Read(plat::FileHandle file) override { return stack_.Read(file); }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    return stack_.CopyFrom(&static_cast<SoundStackMember*>(other)->stack_);
  }
  void* Object() override { return &stack_; }

 private:
  AdvSound::CSndManager* sounds_;
  AdvSound::CSoundStack stack_;
};

// Status is a small plain record, so copying is an assignment and cannot fail. Reset and Clear do
// the same here.
class StatusMember : public ISaveStateMember {
 public:
  explicit StatusMember(CGameCommonStatusSaveData* status) : status_(status) {}
  HRESULT Reset() override {
    status_->Clear();
    return hr::Ok;
  }
  void Clear() override { status_->Clear(); }
  HRESULT Write(plat::FileHandle file) override {
    CRWFile f(file);
    return status_->Write(&f);
  }
  HRESULT Read(plat::FileHandle file) override {
    CRWFile f(file);
    return status_->Read(&f);
  }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    *status_ = *static_cast<StatusMember*>(other)->status_;
    return hr::Ok;
  }
  void* Object() override { return status_; }

 private:
  CGameCommonStatusSaveData* status_;
};

// Owns its data, so nothing in the state points at it directly; other code reaches it through
// Object(). Write and Read wrap the raw handle because the data class works on a file object.
class FieldMapMember : public ISaveStateMember {
 public:
  HRESULT Initialize() override { return data_.Initialize(); }
  HRESULT Reset() override { return data_.Reset(); }
  void Clear() override { data_.Release(); }
  HRESULT Write(plat::FileHandle file) override {
    CRWFile f(file);
    return data_.Write(&f);
  }
  HRESULT Read(plat::FileHandle file) override {
    CRWFile f(file);
    return data_.Read(&f);
  }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    return data_.CopyFrom(&static_cast<FieldMapMember*>(other)->data_);
  }
  void* Object() override { return &data_; }

 private:
  CFieldMapSaveData data_;
};

// Also owns its data. SnapshotRestoreMode reaches into it through Object(), so that pointer has to
// stay a CAdvSaveData.
class AdventureMember : public ISaveStateMember {
 public:
  HRESULT Reset() override { return data_.Clear(); }
  void Clear() override { data_.Clear(); }
  HRESULT Write(plat::FileHandle file) override {
    CRWFile f(file);
    return data_.Write(&f);
  }
  HRESULT Read(plat::FileHandle file) override {
    CRWFile f(file);
    return data_.Read(&f);
  }
  HRESULT CopyFrom(ISaveStateMember* other) override {
    return data_.CopyFrom(&static_cast<AdventureMember*>(other)->data_);
  }
  void* Object() override { return &data_; }

 private:
  CAdvSaveData data_;
};

// Snapshots are written with the restore mode 0 as 2 (repair at the restore label).
void SnapshotRestoreMode(CLocalSavePrivateData* state, bool begin) {
  ISaveStateMember* m = state->Member(SaveStateSlot::Adventure);
  if (!m) return;
  // Carries the real mode from the begin call to the end call. The calls must come in pairs and
  // must not nest, as a second begin would overwrite the kept value.
  static u8 kept = 0;
  auto* adv = static_cast<CAdvSaveData*>(m->Object());
  if (begin) {
    // With mode 0, kept is 0 and the file gets 2, then the end call puts 0 back. With mode 1, the
    // file gets 1 and the end call writes back the same 1.
    kept = adv->restoreMode;
    if (kept == 0) adv->restoreMode = 2;
  } else {
    adv->restoreMode = kept;
  }
}

// Which member each entry of the member table is.
constexpr SaveStateSlot kTableSlots[kLocalSaveMemberCount] = {
    SaveStateSlot::SceneParams, SaveStateSlot::TextWindow,   SaveStateSlot::Variables,    SaveStateSlot::CallStack,
    SaveStateSlot::TextHistory, SaveStateSlot::SceneObjects, SaveStateSlot::SoundObjects, SaveStateSlot::SoundStack};

// These two slots have no member object. Their values are plain words in the state, and the loops
// that write, read, copy or create members treat them apart.
bool IsMovieSlot(u32 i) {
  return i == static_cast<u32>(SaveStateSlot::MovieNumber) || i == static_cast<u32>(SaveStateSlot::MovieMode);
}

CLocalSaveData g_gameSaveData;
// Preset, so snapshots are adjusted without any registration; SetSnapshotRestoreModeHook replaces
// it.
SnapshotRestoreModeHook g_snapshotHook = &SnapshotRestoreMode;

}  // namespace

// ---- status record ----

void CGameCommonStatusSaveData::Set(u32 which, i32 value) {
  // The tops are 9, 5 and 5, so Set(1, 8) stores 5 and Set(0, -2) stores 0. An index of 3 or more
  // is ignored. Read depends on this range when it judges stored values.
  if (which < 3) values_[which] = std::clamp(value, 0, kTop[which]);
}

void CGameCommonStatusSaveData::Add(u32 which, i32 amount) {
  // The amount is clamped before the addition so that the sum cannot overflow. With value 4 at
  // index 0 and a huge amount, 4 + 9 gives 13, which Set brings down to 9.
  if (which < 3) Set(which, values_[which] + std::clamp(amount, -kTop[which], kTop[which]));
}

// The payload is 14 bytes: three 4-byte values followed by a 2-byte CRC over those 12 bytes.
HRESULT CGameCommonStatusSaveData::Write(IRWFile* file) const {
  CSaveDataChunk chunk;
  HRESULT h = chunk.Begin(file, kTagGCMD, 0);
  if (Failed(h)) return h;
  u8 b[14];
  for (int i = 0; i < 3; ++i) Put32(b + 4 * i, static_cast<u32>(values_[i]));
  u16 crc = 0;
  Crc16(b, 12, &crc);
  // The CRC goes high byte first, unlike the values. Read runs the CRC over all 14 bytes at once
  // and hands the result to Crc16Checks, so this order must not change alone.
  b[12] = static_cast<u8>(crc >> 8), b[13] = static_cast<u8>(crc);
  if (Failed(h = file->Write(b, sizeof(b)))) return Traced(LW_HERE, h);
  return chunk.End();
}

// Checks tag, version, CRC and then ranges. A foreign tag, an unknown version and a failed CRC
// each get their own error code.
HRESULT CGameCommonStatusSaveData::Read(IRFile* file) {
  u32 tag = 0, version = 0, size = 0;
  HRESULT h = ReadSaveDataChunkHeader(file, &tag, &version, &size);
  if (Failed(h)) return h;
  if (tag != kTagGCMD) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (version != 0) return TraceLogHr(kHrSaveVersionUnsupported, LW_HERE, kTraceError, u"error");
  u8 b[14];
  u16 crc = 0;
  if (Failed(h = file->ReadCrc16(b, sizeof(b), &crc))) return Traced(LW_HERE, h);
  if (!Crc16Checks(crc)) return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  // Values are collected here first, so values_ stays unchanged unless all three pass. A stored 6
  // at index 1, for example, is refused because the top there is 5.
  i32 read[3];
  for (int i = 0; i < 3; ++i) {
    read[i] = static_cast<i32>(Get32(b + 4 * i));
    // Setting clamps to 0..top: nothing else can have been written.
    if (read[i] < 0 || read[i] > kTop[i]) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  }
  std::copy(read, read + 3, values_);
  return hr::Ok;
}

// ---- game state ----

CLocalSavePrivateData::CLocalSavePrivateData() = default;

CLocalSavePrivateData::~CLocalSavePrivateData() { Clear(); }

// Scene parameters, variables, call stack, scene objects and status always get the built-in
// member, bound to objects inside the state. For the others a registered factory takes precedence.
// Allocation may throw here; Initialize catches it.
void CLocalSavePrivateData::MakeBuiltInMembers() {
  auto at = [this](SaveStateSlot s) -> std::unique_ptr<ISaveStateMember>& { return members_[static_cast<u32>(s)]; };
  at(SaveStateSlot::SceneParams) = std::make_unique<SceneParamsMember>(&sceneParams_);
  at(SaveStateSlot::Variables) = std::make_unique<VariablesMember>(&variables_);
  at(SaveStateSlot::CallStack) = std::make_unique<CallStackMember>(&callStack_);
  at(SaveStateSlot::SceneObjects) = std::make_unique<ObjectsMember>(&objects_);
  at(SaveStateSlot::Status) = std::make_unique<StatusMember>(&status_);
  if (!GetSaveStateMemberFactory(SaveStateSlot::TextWindow)) at(SaveStateSlot::TextWindow) = std::make_unique<TextWindowMember>();
  if (!GetSaveStateMemberFactory(SaveStateSlot::TextHistory))
    at(SaveStateSlot::TextHistory) = std::make_unique<TextHistoryMember>();
  // The built-in sound stack needs the manager of the built-in sounds. When a factory supplies the
  // sound objects but none supplies the stack, the stack's slot stays empty.
  if (!GetSaveStateMemberFactory(SaveStateSlot::SoundObjects)) {
    auto sounds = std::make_unique<SoundsMember>();
    // The address is taken before the move and stays valid after it, because moving the unique_ptr
    // does not move the member it points to.
    auto* manager = static_cast<AdvSound::CSndManager*>(sounds->Object());
    at(SaveStateSlot::SoundObjects) = std::move(sounds);
    if (!GetSaveStateMemberFactory(SaveStateSlot::SoundStack))
      at(SaveStateSlot::SoundStack) = std::make_unique<SoundStackMember>(manager);
  }
  if (!GetSaveStateMemberFactory(SaveStateSlot::FieldMap)) at(SaveStateSlot::FieldMap) = std::make_unique<FieldMapMember>();
  if (!GetSaveStateMemberFactory(SaveStateSlot::Adventure))
    at(SaveStateSlot::Adventure) = std::make_unique<AdventureMember>();
  // Fills the slots that are still empty. A factory registered for a slot that already has its
  // built-in member is not called, and a slot without a factory stays null.
  for (u32 i = 0; i < kSaveStateSlotCount; ++i)
    if (!members_[i] && !IsMovieSlot(i))
      if (SaveStateMemberFactory make = GetSaveStateMemberFactory(static_cast<SaveStateSlot>(i))) members_[i] = make();
}

void* CLocalSavePrivateData::GetMember(LocalSaveMember which) const {
  // An index past the table gives null, and so does an entry whose slot has no member or a state
  // that has not been initialised.
  const u32 i = static_cast<u32>(which);
  return i < kLocalSaveMemberCount ? memberTable_[i] : nullptr;
}

HRESULT CLocalSavePrivateData::Initialize() {
  // Makes a second Initialize possible: the old members are cleared and destroyed before new ones
  // are made.
  Clear();
  try {
    MakeBuiltInMembers();
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  HRESULT h;
  // Runs in slot order and stops at the first failure. initialized_ is still false then, so Write
  // and Read refuse the state; the members already made are dropped by the next Clear.
  for (auto& m : members_)
    if (m && Failed(h = m->Initialize())) return Traced(LW_HERE, h);
  // The table caches raw object pointers for GetMember. They stay valid until Clear, since copying
  // and swapping work on the contents and leave the members in place.
  for (u32 i = 0; i < kLocalSaveMemberCount; ++i)
    if (ISaveStateMember* m = Member(kTableSlots[i])) memberTable_[i] = m->Object();
  movieNumber_ = movieMode_ = 0;
  status_.Clear();
  initialized_ = true;
  return Traced(LW_HERE, Reset());
}

// Puts the contents back to their defaults but keeps the members. The first failing member ends
// the loop, and the later ones are then not reset.
HRESULT CLocalSavePrivateData::Reset() {
  saveInfo_ = SaveInfoMirror{};
  movieNumber_ = movieMode_ = 0;
  HRESULT h;
  for (auto& m : members_)
    if (m && Failed(h = m->Reset())) return Traced(LW_HERE, h);
  return hr::Ok;
}

void CLocalSavePrivateData::Clear() {
  // All members are cleared before any is destroyed. The sound stack holds a pointer to the
  // manager inside the sounds member, so a single loop doing both could release the stack after
  // its manager was gone.
  for (auto& m : members_)
    if (m) m->Clear();
  for (auto& m : members_) m.reset();
  std::fill(std::begin(memberTable_), std::end(memberTable_), nullptr);
  movieNumber_ = movieMode_ = 0;
  // Done directly as well, because status_ belongs to the state and there may be no member to
  // clear it, as before the first Initialize.
  status_.Clear();
  initialized_ = false;
}

HRESULT CLocalSavePrivateData::CopyFrom(const CLocalSavePrivateData* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (other == this) return hr::Ok;
  saveInfo_ = other->saveInfo_;
  HRESULT h;
  for (u32 i = 0; i < kSaveStateSlotCount; ++i) {
    if (IsMovieSlot(i)) continue;
    // A slot that is empty on either side is skipped and keeps what it had. If a copy fails, the
    // slots before it already hold the new contents.
    if (members_[i] && other->members_[i] && Failed(h = members_[i]->CopyFrom(other->members_[i].get())))
      return Traced(LW_HERE, h);
  }
  movieNumber_ = other->movieNumber_;
  movieMode_ = other->movieMode_;
  return hr::Ok;
}

// Exchanges contents only; the member objects stay with their states, so memberTable_ and the
// sound stack's manager pointer remain right. The mirror and the movie words follow once every
// member has succeeded.
HRESULT CLocalSavePrivateData::SwapContents(CLocalSavePrivateData* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h;
  for (u32 i = 0; i < kSaveStateSlotCount; ++i)
    if (members_[i] && other->members_[i] && Failed(h = members_[i]->SwapWith(other->members_[i].get())))
      return Traced(LW_HERE, h);
  std::swap(saveInfo_, other->saveInfo_);
  std::swap(movieNumber_, other->movieNumber_);
  std::swap(movieMode_, other->movieMode_);
  return hr::Ok;
}

void CLocalSavePrivateData::SetMovie(u32 number, u32 mode) {
  movieNumber_ = number;
  // Without a movie the mode is forced to 0, so SetMovie(0, 2) stores 0 and 0. Read refuses a mode
  // without a movie number, so this keeps a state loadable after it is saved.
  movieMode_ = number ? mode : 0;
}

HRESULT CLocalSavePrivateData::Write(IRWFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!initialized_) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  CSaveDataChunk chunk;
  HRESULT h = chunk.Begin(file, kTagLSPD, kGameStateVersion);
  if (Failed(h)) return h;
  // Slot order is file order. An empty slot writes nothing and leaves no mark, so the reading
  // state must have the same slots filled as the writing one.
  for (u32 i = 0; i < kSaveStateSlotCount; ++i) {
    if (IsMovieSlot(i)) {
      u8 w[4];
      Put32(w, i == static_cast<u32>(SaveStateSlot::MovieNumber) ? movieNumber_ : movieMode_);
      h = file->Write(w, 4);
    } else if (members_[i]) {
      h = members_[i]->Write(file->GetHandle());
    }
    if (Failed(h)) return Traced(LW_HERE, h);
  }
  return chunk.End();
}

// Reads straight into the members, so a failure midway leaves some of them with new contents.
// PrepareStateLoad and LoadLocalSavePrivateData therefore call it on a fresh state.
HRESULT CLocalSavePrivateData::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!initialized_) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  HRESULT h = ReadExpectedSaveChunk(file, kTagLSPD, kGameStateVersion, nullptr);
  if (Failed(h)) return h;
  u32 words[2] = {};
  for (u32 i = 0; i < kSaveStateSlotCount; ++i) {
    if (IsMovieSlot(i)) {
      u8 w[4];
      h = file->Read(w, 4);
      // The number lands in words[0] and the mode in words[1]. This needs MovieMode to be the slot
      // right after MovieNumber.
      words[i - static_cast<u32>(SaveStateSlot::MovieNumber)] = Get32(w);
    } else if (members_[i]) {
      h = members_[i]->Read(file->GetHandle());
    }
    if (Failed(h)) return Traced(LW_HERE, h);
  }
  // The movie words carry no check of their own: a pair that no movie task
  // could have written (the adventure restarts the movie after a load) is
  // broken data. A movie that is neither skippable nor looping plays with
  // mode 0, and a save taken while it plays must load.
  const bool movieValid = (words[0] == 0 && words[1] == 0) ||
                          (words[0] != 0 && words[0] <= kMovieNumberMax && words[1] <= 2);
  // Accepted are, for example, 0 with 0, 12 with 0 and 12 with 2. Refused are 0 with 1, 12 with 3
  // and 10000 with 0. The stored movie fields are set only after this test.
  if (!movieValid)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error : movie %u, mode %u", words[0], words[1]);
  movieNumber_ = words[0];
  movieMode_ = words[1];
  return hr::Ok;
}

// ---- set ----

void CLocalSavePrivateDataSet::Release() {
  thumbnail_.Release();
  state_.Clear();
  // Thumbnail() and State() return these pointers, so callers get null until the next Initialize
  // although both objects are embedded in the set.
  exposedThumbnail_ = nullptr;
  exposedState_ = nullptr;
}

HRESULT CLocalSavePrivateDataSet::Initialize() {
  Release();
  exposedThumbnail_ = &thumbnail_;
  exposedState_ = &state_;
  HRESULT h = CreateThumbnailSurface(&thumbnail_);
  if (Failed(h)) return h;
  return state_.Initialize();
}

// Both sets need a thumbnail surface, since SetThumbnail refuses a missing one on either side. The
// image is copied first, and a failure there leaves the state untouched.
HRESULT CLocalSavePrivateDataSet::CopyFrom(ILocalSavePrivateDataSet* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  auto* o = dynamic_cast<CLocalSavePrivateDataSet*>(other);
  if (!o) return TraceLogHr(hr::BadCast, LW_HERE, kTraceError, u"error");
  if (o == this) return hr::Ok;
  HRESULT h = SetThumbnail(&o->thumbnail_);
  if (Failed(h)) return h;
  return state_.CopyFrom(&o->state_);
}

HRESULT CLocalSavePrivateDataSet::Reset() {
  if (thumbnail_.DeviceSurface()) thumbnail_.ColorFill(u8{0}, u8{0}, u8{0}, u8{0});
  return state_.Reset();
}

// The outer chunk holds the state chunk followed by the thumbnail. Each step runs only if the one
// before succeeded, and Read takes the parts in the same order.
HRESULT CLocalSavePrivateDataSet::Write(IRWFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CSaveDataChunk chunk;
  HRESULT h = chunk.Begin(file, kTagLSPS, 0);
  if (Succeeded(h)) h = state_.Write(file);
  if (Succeeded(h)) h = WriteSaveThumbnail(file, &thumbnail_, kSaveThumbnailWidth, kSaveThumbnailHeight);
  if (Failed(h)) return h;
  return chunk.End();
}

HRESULT CLocalSavePrivateDataSet::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = ReadExpectedSaveChunk(file, kTagLSPS, 0, nullptr);
  if (Succeeded(h)) h = state_.Read(file);
  if (Succeeded(h)) h = ReadSaveThumbnail(file, thumbnail_.DeviceSurface() ? &thumbnail_ : nullptr);
  return h;
}

// The source is checked before the own surface: a missing source is an invalid argument, a missing
// target means the set is not ready. Setting the thumbnail to itself does nothing and succeeds.
HRESULT CLocalSavePrivateDataSet::SetThumbnail(CSurface* surface) {
  if (!surface || !surface->DeviceSurface()) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!thumbnail_.DeviceSurface()) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  if (surface == &thumbnail_) return hr::Ok;
  return Traced(LW_HERE, CopySurfaceRect(thumbnail_.DeviceSurface(), 0, 0, surface->DeviceSurface(), nullptr));
}

// ---- the game's save data ----

HRESULT CLocalSaveData::SetSaveInfo(const LocalSaveHeader* header) {
  if (!header) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // The mirror lives in the state, but the state's Write does not store it. A load from a file
  // therefore does not bring these values back.
  SaveInfoMirror& m = State().SaveInfo();
  m.playTime = header->playTime;
  m.difficulty = header->difficulty;
  m.reservedWord = header->reservedWord;
  m.markBits = header->markBits;
  m.scriptValue = header->scriptValue;
  m.flagBits = header->flagBits;
  return hr::Ok;
}

HRESULT CLocalSaveData::CopyFrom(ILocalSaveData* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  auto* o = dynamic_cast<CLocalSaveData*>(other);
  if (!o) return TraceLogHr(hr::BadCast, LW_HERE, kTraceError, u"error");
  // Only the set is copied. A load prepared on either object stays with that object.
  return set_.CopyFrom(&o->set_);
}

// Wraps the set in one more chunk, so the nesting is LSD_ around LSPS around LSPD.
HRESULT CLocalSaveData::Write(IRWFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CSaveDataChunk chunk;
  HRESULT h = chunk.Begin(file, kTagLSD, 0);
  if (Succeeded(h)) h = set_.Write(file);
  if (Failed(h)) return h;
  return chunk.End();
}

HRESULT CLocalSaveData::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = ReadExpectedSaveChunk(file, kTagLSD, 0, nullptr);
  if (Succeeded(h)) h = set_.Read(file);
  return h;
}

HRESULT CLocalSaveData::ResetToStart() {
  CLocalSavePrivateData& s = State();
  // Comes first because it can fail, and then nothing else has been changed yet. Variables, text
  // history, status, field map, adventure data and the movie words are not touched by this method.
  HRESULT h = s.SceneParams().SetScriptName(u"main2");
  if (Failed(h)) return h;
  s.SceneParams().SetScriptOffset(0);
  s.SceneParams().SetScriptSubPosition(0);
  CParamAccess3::ClearCallStack(&s.CallStack());
  s.Objects().ClearStoredState();
  // Slots without a member are skipped, and a failing Reset does not stop the others or change the
  // result.
  for (SaveStateSlot slot : {SaveStateSlot::TextWindow, SaveStateSlot::SoundObjects, SaveStateSlot::SoundStack})
    if (ISaveStateMember* m = s.Member(slot)) m->Reset();
  return hr::Ok;
}

// First half of a two-step load: the file is read into a separate state while the live one stays
// as it is. CommitStateLoad then swaps it in, or AbandonStateLoad drops it. An earlier pending
// load is discarded at once, even if this one fails.
HRESULT CLocalSaveData::PrepareStateLoad(IRFile* file) {
  pending_.reset();
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  auto fresh = std::unique_ptr<CLocalSavePrivateData>(new (std::nothrow) CLocalSavePrivateData);
  if (!fresh) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  HRESULT h = fresh->Initialize();
  if (Succeeded(h)) h = fresh->Read(file);
  if (Failed(h)) return h;
  pending_ = std::move(fresh);
  return hr::Ok;
}

HRESULT CLocalSaveData::CommitStateLoad() {
  if (!pending_) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  // The save-info mirror is not part of the chunk: the live one stays.
  const SaveInfoMirror info = State().SaveInfo();
  // The swap exchanges the mirrors too, which would bring in the fresh state's default values, so
  // the live mirror is saved before and put back after.
  HRESULT h = State().SwapContents(pending_.get());
  State().SaveInfo() = info;
  // By now the pending state holds the replaced contents. It is dropped whether or not the swap
  // succeeded, so a second commit needs a new PrepareStateLoad.
  pending_.reset();
  return h;
}

// ---- history ----

HRESULT CLocalSaveHistory::Append(ILocalSavePrivateDataSet* set) {
  // The copy is completed before it joins the list, so a failure adds nothing. The cursor does not
  // move and the limit is not applied; Trim does that separately.
  auto copy = std::make_unique<CLocalSavePrivateDataSet>();
  HRESULT h = copy->Initialize();
  if (Succeeded(h)) h = copy->CopyFrom(set);
  if (Failed(h)) return h;
  entries_.push_back(std::move(copy));
  return hr::Ok;
}

HRESULT CLocalSaveHistory::CopyFrom(ILocalSaveHistory* other) {
  auto* o = dynamic_cast<CLocalSaveHistory*>(other);
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!o) return TraceLogHr(hr::BadCast, LW_HERE, kTraceError, u"error");
  // Without this return, RemoveAll would empty the source before it was copied.
  if (o == this) return hr::Ok;
  RemoveAll();
  for (auto& e : o->entries_) {
    HRESULT h = Append(e.get());
    if (Failed(h)) return h;
  }
  // Set only after all entries have been copied. If one fails, the entries copied so far stay,
  // with the cursor at 0. The limit is not taken over from the other history.
  cursor_ = o->cursor_;
  return hr::Ok;
}

HRESULT CLocalSaveHistory::Trim() {
  while (entries_.size() > limit_) {
    // Drops from the end farther from the cursor. With 12 entries and limit 10, cursor 8 removes
    // two from the front and ends at 6, still on the same entry; cursor 2 removes two from the
    // back and stays. The limit is at least 3, so there are at least 4 entries here and the last
    // index lies above size / 2; dropping it cannot take the cursor's entry.
    if (entries_.size() / 2 < cursor_) {
      entries_.pop_front();
      if (cursor_) --cursor_;
    } else {
      entries_.pop_back();
    }
  }
  return hr::Ok;
}

HRESULT CLocalSaveHistory::Select(u32 index, ILocalSavePrivateDataSet* into) {
  if (index >= entries_.size()) return TraceLogHr(kHrNoMoreItems, LW_HERE, kTraceError, u"error");
  if (!into) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = into->CopyFrom(entries_[index].get());
  // The cursor moves only after a successful copy, so a failed selection keeps the old position.
  if (Succeeded(h)) cursor_ = index;
  return h;
}

HRESULT CLocalSaveHistory::Write(IRWFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CSaveDataChunk chunk;
  HRESULT h = chunk.Begin(file, kTagLSH, 0);
  if (Failed(h)) return h;
  // Layout: 4 tag bytes, the entry count, the cursor and the CRC over those 12 bytes, high byte
  // first as in the status record. The entries follow, each as its own set chunk.
  u8 head[14];
  std::copy(kTagLSHH, kTagLSHH + 4, head);
  Put32(head + 4, static_cast<u32>(entries_.size()));
  Put32(head + 8, cursor_);
  u16 crc = 0;
  Crc16(head, 12, &crc);
  head[12] = static_cast<u8>(crc >> 8), head[13] = static_cast<u8>(crc);
  if (Failed(h = file->Write(head, sizeof(head)))) return Traced(LW_HERE, h);
  for (auto& e : entries_)
    if (Failed(h = e->Write(file))) return h;
  return chunk.End();
}

HRESULT CLocalSaveHistory::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = ReadExpectedSaveChunk(file, kTagLSH, 0, nullptr);
  if (Failed(h)) return h;
  u8 head[14];
  u16 crc = 0;
  if (Failed(h = file->ReadCrc16(head, sizeof(head), &crc))) return Traced(LW_HERE, h);
  // Taken before the CRC has been judged, but used only after the test below, which also caps it
  // at 1000 so that a broken count cannot start a long run of allocations.
  const u32 count = Get32(head + 4);
  if (!std::equal(kTagLSHH, kTagLSHH + 4, head) || !Crc16Checks(crc) || count > kMaxEntriesRead)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // Entries gather here and replace the old list only when all of them were read; until then the
  // history keeps its entries and cursor. Read does not trim, so the result may exceed limit_.
  std::deque<std::unique_ptr<CLocalSavePrivateDataSet>> read;
  for (u32 i = 0; i < count; ++i) {
    auto set = std::make_unique<CLocalSavePrivateDataSet>();
    if (Failed(h = set->Initialize()) || Failed(h = set->Read(file))) return h;
    read.push_back(std::move(set));
  }
  entries_.swap(read);
  cursor_ = Get32(head + 8);
  return hr::Ok;
}

// ---- state files ----

CLocalSaveData& GetGameLocalSaveData() { return g_gameSaveData; }

namespace {

// The state into file n; the tasks store their state first when asked, and
// the hook (snapshots) adjusts it after they did.
Result WriteStateFile(u32 index, CLocalSavePrivateData* state, SnapshotRestoreModeHook hook) {
  if (!state) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (index == 0) return RefuseIndexZero(LW_HERE);
  const std::u16string path = LocalSavePath(index);
  if (path.size() >= kLocalSavePathChars) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  // Checked before the tasks are notified, so a refused file does not make them store their state.
  if (HRESULT h = RefuseReadOnlySaveFile(path.c_str()); Failed(h)) return h;
  if (CTaskController* controller = GetTaskController()) controller->NotifySave();
  // Has to follow NotifySave, because a task storing its state afterwards could overwrite the
  // adjusted value.
  if (hook) hook(state, true);
  CRWFile image;
  HRESULT h = OpenMemoryFile(&image);
  if (Succeeded(h)) h = state->Write(&image);
  // Runs whether or not the write succeeded, and no return lies between the two hook calls.
  // Leaving early there would keep the snapshot's mode in the live state.
  if (hook) hook(state, false);
  std::vector<u8> bytes;
  if (Succeeded(h)) h = ReadWholeFileObject(&image, &bytes);
  if (Failed(h)) return h;
  if (!plat::WriteFileAtomically(path, bytes.data(), bytes.size())) return LogResultError(LW_HERE, SaveWriteFailure(path));
  return hr::Ok;
}

}  // namespace

// Passes no hook, so an ordinary save stores the restore mode as it stands.
Result WriteLocalSavePrivateData(u32 index, CLocalSavePrivateData* state) { return WriteStateFile(index, state, nullptr); }

HRESULT LoadLocalSavePrivateData(u32 index, CLocalSavePrivateData* state, u32) {
  if (!state) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const std::u16string path = LocalSavePath(index);
  if (path.size() >= kLocalSavePathChars) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  CRWFile f;
  HRESULT h = OpenSaveFolderFile(&f, path.c_str());
  if (Failed(h)) return h;
  std::vector<u8> bytes;
  u64 size = 0;
  if (Failed(h = f.GetSize64(&size))) return h;
  // The size is tested before the whole file is read into memory, so an oversized file costs no
  // large buffer.
  if (size > kLocalSaveMaxFileSize) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (Failed(h = ReadWholeFileObject(&f, &bytes))) return h;
  CRWFile m;
  if (Failed(h = OpenMemoryFile(&m, bytes))) return h;
  // Takes the whole read; any failure up to the swap leaves the caller's state unchanged. After
  // the swap it holds the old contents, which go away with it on return. The mirrors are exchanged
  // too, so the caller's state ends with default save info.
  CLocalSavePrivateData fresh;
  if (Failed(h = fresh.Initialize()) || Failed(h = fresh.Read(&m))) return h;
  return state->SwapContents(&fresh);
}

// Null is accepted and turns the adjustment off, since WriteStateFile tests the hook before each
// call.
void SetSnapshotRestoreModeHook(SnapshotRestoreModeHook hook) { g_snapshotHook = hook; }

namespace {

// Takes the game's current state and whichever hook is set at the time of the call.
Result WriteSnapshot(u32 index) { return WriteStateFile(index, &g_gameSaveData.State(), g_snapshotHook); }

}  // namespace

// The three functions differ only in the file number, so each snapshot replaces just its own file.
Result WriteSnapshotFile123() { return WriteSnapshot(123); }
Result WriteSnapshotFile124() { return WriteSnapshot(124); }
Result WriteSnapshotFile125() { return WriteSnapshot(125); }
