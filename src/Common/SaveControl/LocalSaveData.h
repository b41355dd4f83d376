#pragma once
// The game-side save interfaces through which the engine reaches the game
// state without knowing the game: a game state (ILocalSavePrivateData), a
// state with its 160x90 thumbnail (ILocalSavePrivateDataSet), the game's
// save data (ILocalSaveData, one set), a history of states
// (ILocalSaveHistory) and the game's block of the global save
// (IGlobalSaveData). RegisterLocalSaveData makes one ILocalSaveData the
// registered game save data; every subsystem finds the members of the
// current game state through it.
//
// A game state is a sequence of members written in a fixed order into the
// "LSPD" chunk. Each member is an ISaveStateMember: the subsystem that owns
// the member's format supplies its write, read, copy and reset. Members of
// subsystems that register a factory (RegisterSaveStateMember) are made by
// every state that is initialised afterwards.
#include <memory>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

class IRFile;
class IRWFile;
class CSurface;
class CLocalSceneParamList;
class CScenarioVariable;
class CAdvTextInfoPack;
class CTextRecord;
namespace AdvSound {
class CSndManager;
class CSoundStack;
}  // namespace AdvSound
namespace AdvObject {
class CManager;
}
struct LocalSaveHeader;

// The places of the members in the "LSPD" chunk, in writing order.
enum class SaveStateSlot : u32 {
  SceneParams = 0,    // "LSLh" and its records
  TextWindow = 1,     // "ATxI"
  Variables = 2,      // "SVAR"
  CallStack = 3,      // the argument frames
  TextHistory = 4,    // "TREC"
  SceneObjects = 5,   // "AdvM"
  SoundObjects = 6,   // "AdvM"
  SoundStack = 7,     // "ASSk"
  MovieNumber = 8,    // 4 plain bytes
  MovieMode = 9,      // 4 plain bytes
  Adventure = 10,     // "ADVC"
  FieldMap = 11,      // "FMPC"
  Status = 12,        // "GCMD"
};
constexpr u32 kSaveStateSlotCount = 13;

// One member of a game state.
class ISaveStateMember {
 public:
  virtual ~ISaveStateMember() = default;
  // Made usable (first use); the state calls Reset afterwards.
  virtual HRESULT Initialize() { return hr::Ok; }
  // A new game's values, without freeing anything.
  virtual HRESULT Reset() = 0;
  // Frees the contents.
  virtual void Clear() = 0;
  // The member's block at the file's position.
  virtual HRESULT Write(plat::FileHandle file) = 0;
  virtual HRESULT Read(plat::FileHandle file) = 0;
  // `other` is a member of the same slot.
  virtual HRESULT CopyFrom(ISaveStateMember* other) = 0;
  // Exchanges contents with a member of the same slot (a load takes what a
  // fresh state read); the default copies.
  virtual HRESULT SwapWith(ISaveStateMember* other) { return CopyFrom(other); }
  // The member object the member table hands out (null for plain words).
  virtual void* Object() = 0;
};
using SaveStateMemberFactory = std::unique_ptr<ISaveStateMember> (*)();

// Registers the maker of a slot's member (null withdraws it). The built-in
// slots (scene records, variables, call stack, scene objects, movie words,
// status) cannot be replaced.
HRESULT RegisterSaveStateMember(SaveStateSlot slot, SaveStateMemberFactory factory);
SaveStateMemberFactory GetSaveStateMemberFactory(SaveStateSlot slot);

// The member table: the eight members other subsystems reach.
enum class LocalSaveMember : u32 {
  SceneParamList = 0,
  TextInfoPack,
  ScenarioVariables,
  CallStack,
  TextHistory,
  ObjectManager,
  SoundManager,
  SoundStack,
};
constexpr u32 kLocalSaveMemberCount = 8;

class ILocalSavePrivateData {
 public:
  virtual ~ILocalSavePrivateData() = default;
  virtual bool IsMovieFlagSet() const = 0;
  // The movie playing in this state (0: none) and its mode (1 skippable, 2
  // looping); the movie task sets them when a movie starts and clears them at its end.
  virtual void SetMovie(u32 number, u32 mode) = 0;
  virtual u32 GetMovieNumber() const = 0;
  virtual u32 GetMovieMode() const = 0;
  // A member of the table, null while the state is not initialised or the
  // member's subsystem registered none.
  virtual void* GetMember(LocalSaveMember which) const = 0;

  CLocalSceneParamList* SceneParamList() const {
    return static_cast<CLocalSceneParamList*>(GetMember(LocalSaveMember::SceneParamList));
  }
  CAdvTextInfoPack* TextInfoPack() const { return static_cast<CAdvTextInfoPack*>(GetMember(LocalSaveMember::TextInfoPack)); }
  CScenarioVariable* ScenarioVariables() const {
    return static_cast<CScenarioVariable*>(GetMember(LocalSaveMember::ScenarioVariables));
  }
  CTextRecord* TextHistory() const { return static_cast<CTextRecord*>(GetMember(LocalSaveMember::TextHistory)); }
  AdvObject::CManager* ObjectManager() const {
    return static_cast<AdvObject::CManager*>(GetMember(LocalSaveMember::ObjectManager));
  }
};

class ILocalSavePrivateDataSet {
 public:
  virtual ~ILocalSavePrivateDataSet() = default;
  virtual void Release() = 0;
  virtual HRESULT Initialize() = 0;
  virtual HRESULT CopyFrom(ILocalSavePrivateDataSet* other) = 0;
  virtual HRESULT Reset() = 0;
  // The "LSPS" chunk: the state's "LSPD" chunk and the thumbnail.
  virtual HRESULT Read(IRFile* file) = 0;
  virtual HRESULT Write(IRWFile* file) = 0;
  // Copies a surface into the thumbnail at (0, 0).
  virtual HRESULT SetThumbnail(CSurface* surface) = 0;
  // The two exposed members (null while released).
  virtual CSurface* Thumbnail() const = 0;
  virtual ILocalSavePrivateData* State() const = 0;
};

class ILocalSaveData {
 public:
  virtual ~ILocalSaveData() = default;
  virtual HRESULT Initialize() = 0;
  virtual void Release() = 0;
  virtual ILocalSavePrivateDataSet* GetSet() = 0;
  virtual HRESULT SetSaveInfo(const LocalSaveHeader* header) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT CopyFrom(ILocalSaveData* other) = 0;
  // The "LSD_" chunk around the set.
  virtual HRESULT Read(IRFile* file) = 0;
  virtual HRESULT Write(IRWFile* file) = 0;
  virtual HRESULT OnRegistered() { return hr::Ok; }
  virtual HRESULT ResetToStart() = 0;
  // A load in two steps: the "LSPD" chunk at the file's position is read
  // into a fresh state held aside (the current state does not change); the
  // commit then exchanges the current state's contents with it, so members
  // handed out before stay valid. A failed prepare holds nothing.
  virtual HRESULT PrepareStateLoad(IRFile* file) = 0;
  virtual HRESULT CommitStateLoad() = 0;
  virtual void AbandonStateLoad() = 0;
};

class ILocalSaveHistory {
 public:
  virtual ~ILocalSaveHistory() = default;
  virtual HRESULT Initialize() = 0;
  virtual void Release() = 0;
  virtual void Reset() = 0;
  virtual HRESULT CopyFrom(ILocalSaveHistory* other) = 0;
  virtual HRESULT Read(IRFile* file) = 0;
  virtual HRESULT Trim() = 0;
  virtual HRESULT Select(u32 index, ILocalSavePrivateDataSet* into) = 0;
  virtual void RemoveAll() = 0;
  virtual u32 GetCount() const = 0;
  virtual i32 GetCursorBefore() const = 0;
  virtual ILocalSavePrivateDataSet* GetEntry(u32 index) const = 0;
};

class IGlobalSaveData {
 public:
  virtual ~IGlobalSaveData() = default;
  virtual HRESULT Initialize() = 0;
  virtual void Release() = 0;
  virtual void Clear() = 0;
  // The "PSGD" block at the file's position.
  virtual HRESULT Read(IRFile* file) = 0;
  virtual HRESULT Write(IRWFile* file) = 0;
  virtual HRESULT Reset() = 0;
};

// ---- registration ----

// Initialises the data, checks that its state has the scene records, the
// text window, the scenario variables and the text history, and makes it the
// registered game save data; its variables and text window become the
// current ones.
HRESULT RegisterLocalSaveData(ILocalSaveData* data);
void UnregisterLocalSaveData();
// Initialising the registered data again makes its members anew: this
// points the current text state and scenario variables at the new ones.
HRESULT PublishLocalSaveState();
ILocalSaveData* GetRegisteredLocalSaveData();
// The state of the registered data, or null.
ILocalSavePrivateData* GetCurrentLocalSaveState();
CAdvTextInfoPack* GetCurrentTextInfoPack();
// The game's block of the global save (published by the program entry).
void SetGlobalSaveGameData(IGlobalSaveData* data);
IGlobalSaveData* GetGlobalSaveGameData();
