#pragma once
// One complete game state, and the game's save data around it.
//
// CLocalSavePrivateData writes itself as the chunk "LSPD" (version 1; 0 is
// read alike) by asking each member to write its part in a fixed order:
// scene records "LSLh", text window "ATxI", variables "SVAR", call stack,
// text history "TREC", scene objects "AdvM", sound objects "AdvM", sound
// stack "ASSk", movie number and mode (4 plain bytes each), adventure
// "ADVC", field map "FMPC", status "GCMD". Members of subsystems that
// register a factory (LocalSaveData.h) are made by Initialize.
//
// CLocalSavePrivateDataSet adds the 160x90 thumbnail ("LSPS"), CLocalSaveData
// is the game's ILocalSaveData ("LSD_") and CLocalSaveHistory keeps a list of
// sets ("LSH_").
#include <deque>
#include <memory>

#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioVariable.h"

constexpr u32 kLocalSaveVariableCount = 500;
constexpr u32 kGameStateVersion = 1;
constexpr u32 kMovieNumberMax = 9999;  // movie files are numbered with four digits

// Three values the game carries in every state; nothing reads them yet.
class CGameCommonStatusSaveData {
 public:
  virtual ~CGameCommonStatusSaveData() = default;
  static constexpr i32 kTop[3] = {9, 5, 5};
  void Set(u32 which, i32 value);
  void Add(u32 which, i32 amount);
  i32 Get(u32 which) const { return which < 3 ? values_[which] : 0; }
  void Clear() { values_[0] = values_[1] = values_[2] = 0; }
  // The "GCMD" chunk.
  HRESULT Write(IRWFile* file) const;
  HRESULT Read(IRFile* file);

 private:
  i32 values_[3] = {};
};

// The save-info mirror: the header fields from the save time to the flag bits.
struct SaveInfoMirror {
  u64 saveTime = 0;
  u64 playTime = 0;
  u8 difficulty = 0;
  u16 reservedWord = 0;
  u32 markBits = 0;
  u8 scriptValue = 0;
  u8 flagBits = 0;
};

class CLocalSavePrivateData : public ILocalSavePrivateData {
 public:
  CLocalSavePrivateData();
  ~CLocalSavePrivateData() override;
  CLocalSavePrivateData(const CLocalSavePrivateData&) = delete;
  CLocalSavePrivateData& operator=(const CLocalSavePrivateData&) = delete;

  bool IsMovieFlagSet() const override { return movieNumber_ != 0; }
  void* GetMember(LocalSaveMember which) const override;

  HRESULT Initialize();
  HRESULT Reset();
  void Clear();
  HRESULT CopyFrom(const CLocalSavePrivateData* other);
  // Exchanges every member's contents with another initialised state.
  HRESULT SwapContents(CLocalSavePrivateData* other);
  HRESULT Write(IRWFile* file);
  HRESULT Read(IRFile* file);
  bool IsInitialized() const { return initialized_; }

  SaveInfoMirror& SaveInfo() { return saveInfo_; }
  CLocalSceneParamList& SceneParams() { return sceneParams_; }
  CScenarioVariable& Variables() { return variables_; }
  ParamStack& CallStack() { return callStack_; }
  AdvObject::CManager& Objects() { return objects_; }
  CGameCommonStatusSaveData& Status() { return status_; }
  // The member of a slot (null when the slot has none).
  ISaveStateMember* Member(SaveStateSlot slot) const { return members_[static_cast<u32>(slot)].get(); }
  // The playing movie (0: none) and its mode (0 plain, 1 skippable, 2
  // looping); set when a movie starts and cleared when it ends.
  void SetMovie(u32 number, u32 mode) override;
  u32 GetMovieNumber() const override { return movieNumber_; }
  u32 GetMovieMode() const override { return movieMode_; }

 private:
  void MakeBuiltInMembers();

  SaveInfoMirror saveInfo_;
  void* memberTable_[kLocalSaveMemberCount] = {};
  CLocalSceneParamList sceneParams_;
  CScenarioVariable variables_;
  ParamStack callStack_;
  AdvObject::CManager objects_;
  CGameCommonStatusSaveData status_;
  u32 movieNumber_ = 0;
  u32 movieMode_ = 0;
  std::unique_ptr<ISaveStateMember> members_[kSaveStateSlotCount];
  bool initialized_ = false;
};

class CLocalSavePrivateDataSet : public ILocalSavePrivateDataSet {
 public:
  CLocalSavePrivateDataSet() = default;
  ~CLocalSavePrivateDataSet() override { Release(); }
  void Release() override;
  HRESULT Initialize() override;
  HRESULT CopyFrom(ILocalSavePrivateDataSet* other) override;
  HRESULT Reset() override;
  HRESULT Read(IRFile* file) override;
  HRESULT Write(IRWFile* file) override;
  HRESULT SetThumbnail(CSurface* surface) override;
  CSurface* Thumbnail() const override { return exposedThumbnail_; }
  ILocalSavePrivateData* State() const override { return exposedState_; }
  CLocalSavePrivateData& Data() { return state_; }

 private:
  CSurface* exposedThumbnail_ = nullptr;
  CLocalSavePrivateData* exposedState_ = nullptr;
  CSSurface thumbnail_;
  CLocalSavePrivateData state_;
};

class CLocalSaveData : public ILocalSaveData {
 public:
  CLocalSaveData() = default;
  ~CLocalSaveData() override { set_.Release(); }
  HRESULT Initialize() override { return set_.Initialize(); }
  void Release() override { set_.Release(); }
  ILocalSavePrivateDataSet* GetSet() override { return &set_; }
  HRESULT SetSaveInfo(const LocalSaveHeader* header) override;
  HRESULT Reset() override { return set_.Reset(); }
  HRESULT CopyFrom(ILocalSaveData* other) override;
  HRESULT Read(IRFile* file) override;
  HRESULT Write(IRWFile* file) override;
  HRESULT ResetToStart() override;
  HRESULT PrepareStateLoad(IRFile* file) override;
  HRESULT CommitStateLoad() override;
  void AbandonStateLoad() override { pending_.reset(); }
  CLocalSavePrivateData& State() { return set_.Data(); }

 private:
  CLocalSavePrivateDataSet set_;
  std::unique_ptr<CLocalSavePrivateData> pending_;
};

class CLocalSaveHistory : public ILocalSaveHistory {
 public:
  static constexpr u32 kDefaultLimit = 10, kMinLimit = 3, kMaxEntriesRead = 1000;
  CLocalSaveHistory() = default;
  ~CLocalSaveHistory() override = default;
  HRESULT Initialize() override {
    Release();
    return hr::Ok;
  }
  void Release() override { RemoveAll(); }
  void Reset() override { RemoveAll(); }
  HRESULT CopyFrom(ILocalSaveHistory* other) override;
  HRESULT Read(IRFile* file) override;
  HRESULT Write(IRWFile* file);
  HRESULT Trim() override;
  HRESULT Select(u32 index, ILocalSavePrivateDataSet* into) override;
  void RemoveAll() override {
    entries_.clear();
    cursor_ = 0;
  }
  u32 GetCount() const override { return static_cast<u32>(entries_.size()); }
  i32 GetCursorBefore() const override { return static_cast<i32>(cursor_) - 1; }
  ILocalSavePrivateDataSet* GetEntry(u32 index) const override {
    return index < entries_.size() ? entries_[index].get() : nullptr;
  }
  // Appends a copy of a set (the history's own growth; trimming is separate).
  HRESULT Append(ILocalSavePrivateDataSet* set);
  void SetLimit(u32 limit) { limit_ = limit < kMinLimit ? kMinLimit : limit; }
  u32 GetCursor() const { return cursor_; }

 private:
  std::deque<std::unique_ptr<CLocalSavePrivateDataSet>> entries_;
  u32 cursor_ = 0;
  u32 limit_ = kDefaultLimit;
};

// The game's save data (its state is the current game state).
CLocalSaveData& GetGameLocalSaveData();

// A state into local save file n (not 0) after every task stored its state;
// the file is built in memory and replaces the old one in one step.
Result WriteLocalSavePrivateData(u32 index, CLocalSavePrivateData* state);
// Local save file n into a state; the state changes only when the whole file read.
HRESULT LoadLocalSavePrivateData(u32 index, CLocalSavePrivateData* state, u32 unused);
Result WriteSnapshotFile123();
Result WriteSnapshotFile124();
Result WriteSnapshotFile125();
// Around a snapshot the adventure state's restore mode 0 is written as 2
// (set by the adventure's member once it exists).
using SnapshotRestoreModeHook = void (*)(CLocalSavePrivateData* state, bool begin);
void SetSnapshotRestoreModeHook(SnapshotRestoreModeHook hook);
